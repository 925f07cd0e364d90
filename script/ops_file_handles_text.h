// File and find handles kept in script variables as text.
//
// A handle is pointer-sized: on a 32-bit build it is written "%d" and read
// with ParseInt; on a 64-bit build it is written as a 64-bit signed decimal
// and read back with 64 bits, so a handle above 4 GiB (a find handle is a
// heap address there) never loses its upper half. INVALID_HANDLE_VALUE is
// -1 on both.
#ifndef KILN_SCRIPT_OPS_FILE_HANDLES_TEXT_H
#define KILN_SCRIPT_OPS_FILE_HANDLES_TEXT_H

#include <stdint.h>

namespace kiln {

// At most 20 characters and the zero.
constexpr int kInt64TextSize = 21;

// The text of a handle, at pointer width; returns the characters written.
int FormatHandle(char* output, intptr_t handle);
// The handle a variable's text names, at pointer width. An empty text
// means no handle; callers test for it before they read one.
intptr_t ParseHandle(const char* text);

}  // namespace kiln

#endif
