#include "startup/launch_dir.h"

#include <string.h>

#include "base/path_text.h"

namespace kiln {

namespace {

constexpr char kExeSuffix[] = ".exe";
constexpr size_t kExeSuffixLength = sizeof kExeSuffix - 1;

// The dot cannot be a trail byte of a double-byte character, so the last
// four bytes of the text are four characters when they read ".exe".
bool EndsInExe(const char* text, size_t length) {
  if (length <= kExeSuffixLength) return false;
  const char* tail = text + length - kExeSuffixLength;
  for (size_t i = 0; i < kExeSuffixLength; ++i) {
    if (AsciiLower(tail[i]) != kExeSuffix[i]) return false;
  }
  return true;
}

}  // namespace

void InstallDirFromRegistryValue(char* text, IsDirectoryFunction isDirectory) {
  if (text[0] == '"') {
    // A command line such as "C:\App\app.exe" /args: the quoted part.
    char* end = FindChar(text + 1, '"');
    *end = 0;
    memmove(text, text + 1, size_t(end - text));
  }
  if (EndsInExe(text, strlen(text)) && !isDirectory(text)) CutLastElement(text);
  AddBackslash(text);
}

}  // namespace kiln
