#include "startup/run_log.h"

#include <windows.h>

#include "format/script_image.h"
#include "script/detail_log.h"
#include "startup/run_log_line.h"

namespace kiln {

namespace {

HANDLE LogFile;  // null while no log is open

// Big enough for the longest detail line, the time and the line end.
constexpr int kLineRoom = kLogBufferSize + kRunLogPrefixLength + 8;

// Static, as no frame may pass a page (the runtime has no stack probes).
// Two threads never log at once: during a run the detail log is the only
// caller, and it shares its own buffer the same way.
char Line[kLineRoom];
char StartText[kLogBufferSize];

void WriteLine(const char* text) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const RunLogTime time = {now.wYear,   now.wMonth,  now.wDay,         now.wHour,
                           now.wMinute, now.wSecond, now.wMilliseconds};
  const int length = FormatRunLogLine(Line, kLineRoom, time, text);
  DWORD written;
  WriteFile(LogFile, Line, DWORD(length), &written, nullptr);
}

// Appends `text` at `*end`, never past `limit` (where a zero goes).
void Append(char*& end, const char* limit, const char* text) {
  while (*text && end < limit) *end++ = *text++;
  *end = 0;
}

}  // namespace

void OpenRunLog(const char* path) {
  // FILE_APPEND_DATA alone: every write goes to the end, also when the
  // uninstaller's copy writes to the same file.
  const HANDLE log = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return;
  LogFile = log;
  char* end = StartText;
  const char* limit = StartText + sizeof StartText - 1;
  Append(end, limit, "Started ");
  const DWORD room = DWORD(limit - end);
  const DWORD length = GetModuleFileNameA(nullptr, end, room);
  end += length < room ? length : 0;
  *end = 0;
  Append(end, limit, "; command line: ");
  Append(end, limit, GetCommandLineA());
  WriteLine(StartText);
  DetailLineCopy = WriteRunLog;
}

void WriteRunLog(const char* text) {
  if (LogFile) WriteLine(text);
}

void WriteRunLogExit(int exitCode, bool setByScript) {
  if (!LogFile) return;
  char text[256];
  wsprintfA(
      text, "Exit code %d: %s%s", exitCode, ExitCodeMeaning(exitCode),
      setByScript && exitCode >= 0 && exitCode <= 2 ? " (chosen by the installer's script)" : "");
  WriteLine(text);
}

}  // namespace kiln
