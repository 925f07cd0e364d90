#include "startup/command_line.h"

#include "format/datablock_format.h"
#include "base/path_text.h"

namespace kiln {

namespace {

// A switch ends at a blank or at the end of the line: OR-ing 0x20 maps
// exactly these two bytes to 0x20.
bool EndsSwitch(char c) { return (static_cast<uint8_t>(c) | 0x20) == 0x20; }

bool BytesEqual(const char* a, const char* b, int count) {
  for (int i = 0; i < count; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

CommandLineScan ScanCommandLine(char* commandLine, char* installDir) {
  CommandLineScan scan = {0, nullptr};
  char* p = commandLine;
  char* nameEnd = (*p == '"') ? FindChar(p + 1, '"') : FindChar(p, ' ');
  p = CharNext(nameEnd);
  scan.argumentsStart = p;

  while (*p) {
    while (*p == ' ') ++p;
    char terminator = ' ';
    if (*p == '"') {
      terminator = '"';
      ++p;
    }
    if (*p == '/') {
      ++p;
      if (p[0] == 'S' && EndsSwitch(p[1])) scan.flags |= DBF_SILENT;
      if (BytesEqual(p, "NCRC", 4) && EndsSwitch(p[4])) scan.flags |= DBF_NO_CRC;
      // The slash lies behind the program name, so p - 2 is inside the
      // line; a blank there rules out a quoted argument.
      if (BytesEqual(p - 2, " /D=", 4)) {
        for (int i = -2; i < 2; ++i) p[i] = 0;
        CopyString(installDir, p + 2);
        break;
      }
    }
    p = FindChar(p, terminator);
    if (*p == '"') ++p;
  }
  return scan;
}

char* FindUninstallerDirArgument(char* commandLine) {
  int n = 0;
  while (commandLine[n]) ++n;
  // A blank is never part of a double-byte character, so a byte match that
  // starts with one starts on a character.
  for (int i = n - 4; i >= 0; --i) {
    if (BytesEqual(commandLine + i, " _?=", 4)) return commandLine + i;
  }
  return nullptr;
}

}  // namespace kiln
