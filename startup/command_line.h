// The switches of the process command line. Pure byte logic over the
// copy in VAR_COMMAND_LINE, so it builds and runs natively.
#ifndef KILN_STARTUP_COMMAND_LINE_H
#define KILN_STARTUP_COMMAND_LINE_H

#include <stdint.h>

namespace kiln {

struct CommandLineScan {
  uint32_t flags;        // DBF_SILENT for "/S", DBF_NO_CRC for "/NCRC"
  char* argumentsStart;  // first character after the program name
};

// Scans `commandLine` in place. "/S" and "/NCRC" count when followed by a
// blank or the end; " /D=" (unquoted, after a blank) ends the scan: the
// line is cut at its blank and the rest of the line, blanks included, is
// copied to `installDir` (8192 bytes). Switches are case-sensitive.
CommandLineScan ScanCommandLine(char* commandLine, char* installDir);

// The blank of the last " _?=" in `commandLine`, or null. The relaunched
// uninstaller copy finds its installation directory behind it.
char* FindUninstallerDirArgument(char* commandLine);

}  // namespace kiln

#endif
