#include <stdio.h>

#include "script/int_format.h"

namespace kiln {

void WriteFormattedInteger(char* out, const char* format, int32_t value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  snprintf(out, kFormattedIntegerLength + 1, format, value);
#pragma GCC diagnostic pop
}

}  // namespace kiln
