// Deleting files by name or pattern and removing directories, with the
// fallback to deletion at the next reboot.
#ifndef KILN_SCRIPT_DELETE_PATH_H
#define KILN_SCRIPT_DELETE_PATH_H

#include <stdint.h>

#include "format/operand_values.h"

namespace kiln {

// Deletes what `path` (a writable 8192-byte buffer, used as the working
// path and left changed) and `flags` name. Each file or directory that can
// be neither deleted nor scheduled adds 1 to RuntimeFlags errorCount, and
// the work goes on; a pattern that matches nothing or a missing directory
// is no error. A directory is removed only when IsValidInstallDir accepts
// its path (else 1 error and nothing deleted), and a recursive removal
// deletes a directory link or junction inside the tree as a link, never
// what it points at. Logs language string 13 per deleted file, 26 per
// removed directory and 14 per entry scheduled for the reboot.
void DeletePath(char* path, uint32_t flags);

}  // namespace kiln

#endif
