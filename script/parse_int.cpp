#include "script/expand.h"

namespace kiln {

namespace {

// The grammar of ParseInt at the width of U; unsigned, so the wrap-around
// past the width is the defined result.
template <typename U>
U ParseWrapping(const char* text) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  U sign = 1;
  if (*p == '-') {
    ++p;
    sign = ~U(0);
  }
  U base = 10;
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
  U value = 0;
  for (;; ++p) {
    U digit;
    uint8_t letter = *p | 0x20;
    if (*p >= '0' && *p <= highestDecimal) {
      digit = *p - '0';
    } else if (base == 16 && letter >= 'a' && letter <= 'f') {
      digit = letter - 'a' + 10;
    } else {
      break;
    }
    value = value * base + digit;
  }
  return value * sign;
}

}  // namespace

int32_t ParseInt(const char* text) { return int32_t(ParseWrapping<uint32_t>(text)); }

int64_t ParseInt64(const char* text) { return int64_t(ParseWrapping<uint64_t>(text)); }

}  // namespace kiln
