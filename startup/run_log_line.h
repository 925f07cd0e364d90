// The lines of the run log that "/LOG=" asks for: byte logic, built
// everywhere.
#ifndef KILN_STARTUP_RUN_LOG_LINE_H
#define KILN_STARTUP_RUN_LOG_LINE_H

#include <stdint.h>

namespace kiln {

struct RunLogTime {
  uint16_t year, month, day, hour, minute, second, millisecond;
};

// The prefix "YYYY-MM-DD hh:mm:ss.mmm " is 24 bytes; CRLF and the zero
// take 3 more.
constexpr int kRunLogPrefixLength = 24;

// "YYYY-MM-DD hh:mm:ss.mmm TEXT\r\n" into `out` (`room` bytes, at least
// 27), zero-terminated. Line breaks and other control bytes in TEXT
// become blanks, so one call is one line; TEXT is cut to fit. Returns the
// length without the zero.
int FormatRunLogLine(char* out, int room, const RunLogTime& time, const char* text);

// What exit code `code` tells a caller: "success", "cancelled by the
// user", "failed (...)" or, for any other code, that the script chose it.
const char* ExitCodeMeaning(int code);

}  // namespace kiln

#endif
