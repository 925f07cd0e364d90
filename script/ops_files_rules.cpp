#include "script/ops_files_rules.h"

#include "format/script_image.h"
#include "base/path_text.h"

namespace kiln {

int32_t CompareFileTimes(FileTimeWords a, FileTimeWords b) {
  if (a.high != b.high) return a.high < b.high ? -1 : 1;
  if (a.low != b.low) return a.low < b.low ? -1 : 1;
  return 0;
}

int32_t ResolveOverwriteMode(int32_t mode, const FileTimeWords* existing, FileTimeWords stored) {
  if (mode < OVERWRITE_IF_OLDER) return mode;
  int32_t comparison = existing ? CompareFileTimes(*existing, stored) : 0;
  // The sign bit makes every mode take an older file; the low bits of
  // mode - 3 make 4 and 6 take a newer one (a comparison of 1) as well.
  uint32_t replaces = uint32_t(mode - OVERWRITE_IF_OLDER) | 0x80000000u;
  return (uint32_t(comparison) & replaces) != 0 ? OVERWRITE_ALWAYS : OVERWRITE_NEVER;
}

char* AppendText(char* text, const char* tail) {
  int n = TextLength(text);
  for (int i = 0; n < kTextSize - 1 && tail[i]; ++i) text[n++] = tail[i];
  text[n] = 0;
  return text;
}

char* BuildExtractTarget(char* target, const char* outputDir, const char* name) {
  if (IsAbsolutePath(name)) {
    CopyString(target, name);
  } else {
    CopyString(target, outputDir);
    AppendText(AddBackslash(target), name);
  }
  CleanPath(target);
  return target;
}

int32_t CreateDirectoryLevels(char* path, CreateLevelFunction createLevel) {
  char* p = SkipRoot(path);
  if (!p) return 0;
  int32_t failed = 0;
  for (; *p; p = CharNext(p)) {
    if (*p != '\\') continue;
    *p = 0;
    if (!createLevel(path)) ++failed;
    *p = '\\';
  }
  if (!createLevel(path)) ++failed;
  return failed;
}

}  // namespace kiln
