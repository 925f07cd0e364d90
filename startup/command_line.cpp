#include "startup/command_line.h"

#include "base/path_text.h"
#include "format/datablock_format.h"
#include "format/script_image.h"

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

// "/LOG=" at `p` (behind the slash) of the argument starting at `start`:
// the path goes to `logPath` and the span to `scan`. Returns where the
// argument ends, its closing quote consumed.
char* TakeLogArgument(char* start, char* p, char terminator, char* logPath, CommandLineScan& scan) {
  char* value = p + 4;
  if (terminator == ' ' && *value == '"') {
    terminator = '"';
    ++value;
  }
  char* valueEnd = FindChar(value, terminator);
  const auto length = int(valueEnd - value);
  char* end = valueEnd + (*valueEnd == '"' ? 1 : 0);
  if (length > 0 && length < kTextSize) {
    for (int i = 0; i < length; ++i) logPath[i] = value[i];
    logPath[length] = 0;
    scan.logArgument = start;
    scan.logArgumentEnd = end;
  }
  return end;
}

}  // namespace

CommandLineScan ScanCommandLine(char* commandLine, char* installDir, char* logPath) {
  CommandLineScan scan = {0, nullptr, nullptr, nullptr, false};
  logPath[0] = 0;
  char* p = commandLine;
  char* nameEnd = (*p == '"') ? FindChar(p + 1, '"') : FindChar(p, ' ');
  p = CharNext(nameEnd);
  scan.argumentsStart = p;

  while (*p) {
    while (*p == ' ') ++p;
    char* start = p;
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
        scan.installDirGiven = true;
        break;
      }
      if (BytesEqual(p, "LOG=", 4)) {
        p = TakeLogArgument(start, p, terminator, logPath, scan);
        continue;
      }
    }
    p = FindChar(p, terminator);
    if (*p == '"') ++p;
  }
  return scan;
}

bool ReplaceLogArgument(const char* arguments, const char* logArgument, const char* logArgumentEnd,
                        const char* fullLogPath, char* out, int room) {
  int n = 0;
  auto put = [&](char c) {
    if (n < room) out[n] = c;
    ++n;
  };
  const char* p = arguments;
  for (; *p && p != logArgument; ++p) put(*p);
  if (*p) {
    for (const char* s = "/LOG=\""; *s; ++s) put(*s);
    for (const char* s = fullLogPath; *s; ++s) put(*s);
    put('"');
    p = logArgumentEnd;
  }
  for (; *p; ++p) put(*p);
  put(0);
  return n <= room;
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
