#include "startup/run_log_line.h"

namespace kiln {

namespace {

char* PutNumber(char* out, unsigned value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = char('0' + value % 10);
    value /= 10;
  }
  return out + digits;
}

}  // namespace

int FormatRunLogLine(char* out, int room, const RunLogTime& time, const char* text) {
  char* p = out;
  p = PutNumber(p, time.year, 4);
  *p++ = '-';
  p = PutNumber(p, time.month, 2);
  *p++ = '-';
  p = PutNumber(p, time.day, 2);
  *p++ = ' ';
  p = PutNumber(p, time.hour, 2);
  *p++ = ':';
  p = PutNumber(p, time.minute, 2);
  *p++ = ':';
  p = PutNumber(p, time.second, 2);
  *p++ = '.';
  p = PutNumber(p, time.millisecond, 3);
  char* const timeEnd = p;
  *p++ = ' ';
  char* const textEnd = out + room - 3;
  for (; *text && p < textEnd; ++text) {
    const auto byte = static_cast<unsigned char>(*text);
    *p++ = byte < 0x20 ? ' ' : char(byte);
  }
  while (p > timeEnd && p[-1] == ' ') --p;
  *p++ = '\r';
  *p++ = '\n';
  *p = 0;
  return int(p - out);
}

const char* ExitCodeMeaning(int code) {
  switch (code) {
    case 0:
      return "success";
    case 1:
      return "cancelled by the user";
    case 2:
      return "failed (a damaged installer, a start-up error, or an installation that failed or "
             "was aborted)";
    default:
      return "chosen by the installer's script";
  }
}

}  // namespace kiln
