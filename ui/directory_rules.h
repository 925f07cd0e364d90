// What the directory page decides without windows: the free space of the
// drive or share a path is on (walking up to a parent that exists), the
// page's error state, and the folder name added after browsing.
#ifndef KILN_UI_DIRECTORY_RULES_H
#define KILN_UI_DIRECTORY_RULES_H

#include <stdint.h>

namespace kiln {

// The system's two ways of asking for free space; either may be missing.
struct DiskSpaceQueries {
  // Bytes free to the caller on the volume of `path` (GetDiskFreeSpaceExA).
  bool (*bytesAvailable)(const char* path, uint64_t* bytes);
  // Kilobytes free on the volume whose root is `root` (GetDiskFreeSpaceA).
  bool (*rootKilobytes)(const char* root, uint32_t* kb);
};

// Free kilobytes (the low 32 bits) on the volume of `path`. The first query
// is tried on the path, then on each parent down to its root ("X:\a\b",
// "X:\a\", "X:\"), since a folder still to be created has no volume of its
// own; then the second on the path's root. False when neither answers.
bool FreeSpaceKb(const char* path, const DiskSpaceQueries& queries, uint32_t* freeKb);

// RuntimeFlags installDirError values.
enum DirectoryError : int32_t {
  kDirectoryOk = 0,
  kDirectoryInvalid = 1,
  kDirectoryTooSmall = 2,
};
DirectoryError CheckDirectory(bool valid, bool spaceKnown, uint32_t freeKb, uint32_t requiredKb);

// After a browse: `variable` gets a trailing backslash and, unless the
// chosen folder is already called so (`chosenIsSuffix`), the suffix.
void AddInstallSuffix(char* variable, const char* suffix, bool chosenIsSuffix);

}  // namespace kiln

#endif
