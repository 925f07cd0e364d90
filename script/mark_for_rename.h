// Moves and deletions at the next reboot: through MoveFileExA where the
// system has it, else as a line in the [Rename] section of the rename
// file that the script image names (script/rename_file_text.h).
#ifndef KILN_SCRIPT_MARK_FOR_RENAME_H
#define KILN_SCRIPT_MARK_FOR_RENAME_H

namespace kiln {

// Schedules `source` to become `destination` at the next reboot, or to be
// deleted when `destination` is null, and raises RuntimeFlags
// rebootNeeded. On the rename-file road a missing destination is created
// empty at once, so that it has a short name; when either short name
// cannot be had nothing is scheduled and the flag stays as it was. A
// rename file that cannot be opened, read or written still raises it.
void MarkForRename(const char* source, const char* destination);

// Where MarkForRename finds MoveFileExA: ResolveApi by default. A test
// points it at a lookup that gives null to take the rename-file road.
using MoveFileExLookup = void* (*)();
extern MoveFileExLookup FindMoveFileEx;

}  // namespace kiln

#endif
