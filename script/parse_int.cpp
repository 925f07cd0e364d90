#include "script/expand.h"

namespace kiln {

int32_t ParseInt(const char* text) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  uint32_t sign = 1;
  if (*p == '-') {
    ++p;
    sign = ~0u;
  }
  uint32_t base = 10;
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
  uint32_t value = 0;
  for (;; ++p) {
    uint32_t digit;
    uint8_t letter = *p | 0x20;
    if (*p >= '0' && *p <= highestDecimal) {
      digit = *p - '0';
    } else if (base == 16 && letter >= 'a' && letter <= 'f') {
      digit = letter - 'a' + 10;
    } else {
      break;
    }
    // Unsigned: the wrap-around past 32 bits is the defined result.
    value = value * base + digit;
  }
  return int32_t(value * sign);
}

}  // namespace kiln
