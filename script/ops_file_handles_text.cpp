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
