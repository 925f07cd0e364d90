#include "ui/directory_rules.h"

#include "base/path_text.h"
#include "format/script_image.h"

namespace kiln {

bool FreeSpaceKb(const char* path, const DiskSpaceQueries& queries, uint32_t* freeKb) {
  static char work[kTextSize];
  if (queries.bytesAvailable) {
    CopyString(work, path);
    // The walk ends at the root: above "\\server\share\" lies no volume
    // of the path's, and "\" would name the current drive instead.
    const char* root = SkipRoot(work);
    const int32_t rootLength = root ? int32_t(root - work) : 0;
    for (;;) {
      uint64_t bytes = 0;
      if (queries.bytesAvailable(work, &bytes)) {
        *freeKb = uint32_t(bytes >> 10);
        return true;
      }
      if (TextLength(work) <= rootLength) break;
      // Up one level, keeping the parent's backslash: X:\a\b becomes X:\a\.
      char* end = work + TextLength(work);
      if (end > work && *CharPrev(work, end) == '\\') *CharPrev(work, end) = 0;
      char* separator = nullptr;
      for (char* p = work; *p; p = CharNext(p))
        if (*p == '\\') separator = p;
      if (separator == nullptr) break;
      separator[1] = 0;
    }
  }
  if (queries.rootKilobytes) {
    CopyString(work, path);
    if (char* rest = SkipRoot(work)) *rest = 0;
    return queries.rootKilobytes(work, freeKb);
  }
  return false;
}

DirectoryError CheckDirectory(bool valid, bool spaceKnown, uint32_t freeKb, uint32_t requiredKb) {
  if (!valid) return kDirectoryInvalid;
  if (spaceKnown && freeKb < requiredKb) return kDirectoryTooSmall;
  return kDirectoryOk;
}

void AddInstallSuffix(char* variable, const char* suffix, bool chosenIsSuffix) {
  AddBackslash(variable);
  if (suffix[0] == 0 || chosenIsSuffix) return;
  // Whatever does not fit in the variable is left off.
  int32_t used = TextLength(variable);
  while (*suffix && used < kTextSize - 1) variable[used++] = *suffix++;
  variable[used] = 0;
}

}  // namespace kiln
