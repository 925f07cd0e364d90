// The integer format instruction: wsprintfA with one 32-bit integer, given
// only formats in which it can reach for nothing else.
//
//   format     = { literal | "%%" } conversion { literal | "%%" }
//   conversion = "%" { "-" | "#" | "0" } [ width ] [ "." [ precision ] ]
//                ( "d" | "i" | "u" | "x" | "X" | "c" )
//
// width and precision are at most four decimal digits; no "*", no length
// modifier, and none of the flags wsprintfA does not know ("+", " ").
#ifndef KILN_SCRIPT_INT_FORMAT_H
#define KILN_SCRIPT_INT_FORMAT_H

#include <stdint.h>

namespace kiln {

// wsprintfA writes at most this many characters, and a zero.
constexpr int kFormattedIntegerLength = 1023;

// Whether `format` is one of the grammar's.
bool IsIntegerFormat(const char* format);

// Writes `format` with its one conversion applied to `value` into `out`
// (at least kFormattedIntegerLength + 1 bytes; longer text is cut). A
// format outside the grammar is refused: `out` is emptied and the result
// is false.
bool FormatInteger(char* out, const char* format, int32_t value);

// The formatter behind FormatInteger, for accepted formats only: wsprintfA
// on Windows, the C library's snprintf with the same limit natively.
void WriteFormattedInteger(char* out, const char* format, int32_t value);

}  // namespace kiln

#endif
