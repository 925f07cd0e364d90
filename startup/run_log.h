// The run log of "/LOG=PATH": the start, every new detail-log line and the
// end of the run, appended to PATH one line per write, so that a killed
// process leaves every earlier line on disk.
#ifndef KILN_STARTUP_RUN_LOG_H
#define KILN_STARTUP_RUN_LOG_H

namespace kiln {

// Opens `path` for appending (created when missing, shared with the other
// processes of the run) and writes the first line: the executable and
// its command line. A log that cannot be opened is no log: every other
// call then does nothing.
void OpenRunLog(const char* path);

// Appends one line, prefixed with the local time.
void WriteRunLog(const char* text);

// The last line: the exit code and what it means; `setByScript` when the
// script chose it.
void WriteRunLogExit(int exitCode, bool setByScript);

}  // namespace kiln

#endif
