#include "script/ops_file_handles_text.h"

#include "script/expand.h"
#include "base/path_text.h"

namespace kiln {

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
