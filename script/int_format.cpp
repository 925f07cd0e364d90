#include "script/int_format.h"

#include "base/path_text.h"

namespace kiln {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips up to four digits; false when a fifth follows.
bool SkipNumber(const char** p) {
  for (int digits = 0; IsDigit(**p); ++*p) {
    if (++digits > 4) return false;
  }
  return true;
}

// The format's terminating zero is no conversion: FindChar stops on it.
bool IsConversionType(char c) { return *FindChar("diuxXc", c) != 0; }

}  // namespace

bool IsIntegerFormat(const char* format) {
  int conversions = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    if (*++p == '%') continue;
    while (*p == '-' || *p == '#' || *p == '0') ++p;
    if (!SkipNumber(&p)) return false;
    if (*p == '.' && (++p, !SkipNumber(&p))) return false;
    if (!IsConversionType(*p)) return false;  // the format's end included
    ++conversions;
  }
  return conversions == 1;
}

bool FormatInteger(char* out, const char* format, int32_t value) {
  out[0] = 0;
  if (!IsIntegerFormat(format)) return false;
  WriteFormattedInteger(out, format, value);
  return true;
}

}  // namespace kiln
