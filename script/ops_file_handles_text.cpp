#include "script/ops_file_handles_text.h"

#include "script/expand.h"
#include "startup/path_text.h"

namespace kiln {

int FormatInt64(char* output, int64_t value) {
  char digits[20];
  int n = 0;
  uint64_t magnitude = value < 0 ? 0u - uint64_t(value) : uint64_t(value);
  do {
    digits[n++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  int written = 0;
  if (value < 0) output[written++] = '-';
  while (n) output[written++] = digits[--n];
  output[written] = 0;
  return written;
}

int64_t ParseInt64(const char* text) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  uint64_t sign = 1;
  if (*p == '-') {
    ++p;
    sign = ~uint64_t(0);
  }
  uint64_t base = 10;
  if (*p == '0') {
    ++p;
    if (*p >= '0' && *p <= '7') {
      base = 8;
    } else if (*p == 'x' || *p == 'X') {
      base = 16;
      ++p;
    }
  }
  const uint8_t highestDecimal = base == 8 ? '7' : '9';
  uint64_t value = 0;
  for (;; ++p) {
    uint64_t digit;
    uint8_t letter = *p | 0x20;
    if (*p >= '0' && *p <= highestDecimal) {
      digit = *p - '0';
    } else if (base == 16 && letter >= 'a' && letter <= 'f') {
      digit = letter - 'a' + 10;
    } else {
      break;
    }
    // Unsigned, so the wrap past 64 bits is defined, as ParseInt's at 32.
    value = value * base + digit;
  }
  return int64_t(value * sign);
}

// The 32-bit build keeps to the 32-bit helpers, which spares the stub the
// compiler's 64-bit division routines.
int FormatHandle(char* output, intptr_t handle) {
  if constexpr (sizeof(intptr_t) == sizeof(int32_t)) {
    return FormatInt(output, int32_t(handle));
  } else {
    return FormatInt64(output, int64_t(handle));
  }
}

intptr_t ParseHandle(const char* text) {
  if constexpr (sizeof(intptr_t) == sizeof(int32_t)) {
    return intptr_t(ParseInt(text));
  } else {
    return intptr_t(ParseInt64(text));
  }
}

}  // namespace kiln
