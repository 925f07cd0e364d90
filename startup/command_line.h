// The switches of the process command line. Pure byte logic over the
// copy in VAR_COMMAND_LINE, so it builds and runs natively.
#ifndef KILN_STARTUP_COMMAND_LINE_H
#define KILN_STARTUP_COMMAND_LINE_H

#include <stdint.h>

namespace kiln {

struct CommandLineScan {
  uint32_t flags;        // DBF_SILENT for "/S", DBF_NO_CRC for "/NCRC"
  char* argumentsStart;  // first character after the program name
  // The last "/LOG=" argument, its opening quote included, up to one past
  // its end; both null without one.
  char* logArgument;
  char* logArgumentEnd;
  bool installDirGiven;  // a " /D=" was there, empty or not
};

// Scans `commandLine` in place. "/S" and "/NCRC" count when followed by a
// blank or the end; " /D=" (unquoted, after a blank) ends the scan: the
// line is cut at its blank and the rest of the line, blanks included, is
// copied to `installDir` (8192 bytes). Switches are case-sensitive.
//
// "/LOG=PATH" copies PATH to `logPath` (8192 bytes; empty without one):
// it runs to the next blank, or, when the argument starts with a quote or
// PATH with one, to the next quote. The last one counts; an empty or
// unterminated-by-room PATH counts as none.
CommandLineScan ScanCommandLine(char* commandLine, char* installDir, char* logPath);

// The arguments from `arguments` with the span [logArgument,
// logArgumentEnd) (inside them, or null) replaced by /LOG="fullLogPath",
// into `out` of `room` bytes. False when the result does not fit.
bool ReplaceLogArgument(const char* arguments, const char* logArgument, const char* logArgumentEnd,
                        const char* fullLogPath, char* out, int room);

// The blank of the last " _?=" in `commandLine`, or null. The relaunched
// uninstaller copy finds its installation directory behind it.
char* FindUninstallerDirArgument(char* commandLine);

}  // namespace kiln

#endif
