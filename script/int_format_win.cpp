#include <windows.h>

#include "script/int_format.h"

namespace kiln {

void WriteFormattedInteger(char* out, const char* format, int32_t value) {
  wsprintfA(out, format, value);
}

}  // namespace kiln
