// What the file instructions decide without asking the file system: the
// mode an extraction opens its target with, the target's path, and the
// levels in which a directory path is created. Pure byte logic over the
// path helpers of base/path_text.h.
#ifndef KILN_SCRIPT_OPS_FILES_RULES_H
#define KILN_SCRIPT_OPS_FILES_RULES_H

#include <stdint.h>

#include "format/operand_values.h"

namespace kiln {

// A FILETIME as the instruction stores it: p3 the low, p4 the high word.
struct FileTimeWords {
  uint32_t low;
  uint32_t high;
};

// Both words 0xFFFFFFFF: the instruction stores no time.
constexpr uint32_t kNoStoredTime = 0xFFFFFFFF;
inline bool HasStoredTime(FileTimeWords time) {
  return !(time.low == kNoStoredTime && time.high == kNoStoredTime);
}

// CompareFileTime: -1, 0 or 1 as `a` is earlier than, equal to or later
// than `b`, both read as unsigned 64-bit counts.
int32_t CompareFileTimes(FileTimeWords a, FileTimeWords b);

// The mode the target is opened with, 0, 1 or 2, for overwrite mode
// `mode` (0..7). Modes 0 to 2 stay as they are. Modes 3 to 7 compare the
// existing target's last-write time (null: there is no target) with the
// stored time; a missing target, like a target that is to be kept, gives
// OVERWRITE_NEVER, which creates it. With no stored time the stored words
// still count as the latest time there is, so every existing target but
// one of exactly that time is older.
int32_t ResolveOverwriteMode(int32_t mode, const FileTimeWords* existing, FileTimeWords stored);

// The MessageStyle of the prompt: the mode word shifted right by 3 with
// its sign, so that bits 24-31 of the word hold the silent answer.
inline uint32_t PromptStyle(int32_t modeWord) { return uint32_t(modeWord >> 3); }

// Appends `tail` to the text in the 8192-byte buffer `text`, cut at 8191
// characters; returns `text`.
char* AppendText(char* text, const char* tail);

// The extraction target in the 8192-byte buffer `target`: `name` itself
// when it is absolute (a drive letter and colon, or two backslashes), else
// `outputDir`, a backslash and `name`; cleaned as a path and cut at 8191
// characters. Returns `target`.
char* BuildExtractTarget(char* target, const char* outputDir, const char* name);

// Creates directory `path` level by level: behind its root (SkipRoot),
// `createLevel` is called with the path cut at each backslash in turn and
// finally with the whole path, and returns whether that level stands as a
// directory afterwards. Returns the number of levels that failed; the
// deeper levels are still tried. A path without a root creates nothing and
// returns 0. The cuts are put back before the call returns.
using CreateLevelFunction = bool (*)(const char* prefix);
int32_t CreateDirectoryLevels(char* path, CreateLevelFunction createLevel);

}  // namespace kiln

#endif
