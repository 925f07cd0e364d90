// The integer formatter of the format instruction: printf's rules for one
// 32-bit integer, with nothing that could reach for a second argument.
//
//   format     = { literal | "%%" } conversion { literal | "%%" }
//   conversion = "%" { "-" | "+" | " " | "#" | "0" } [ width ] [ "." [ precision ] ]
//                ( "d" | "i" | "u" | "x" | "X" | "o" | "c" )
//
// width and precision are decimal digits; no "*", no length modifier.
#ifndef KILN_SCRIPT_INT_FORMAT_H
#define KILN_SCRIPT_INT_FORMAT_H

#include <stdint.h>

namespace kiln {

// Writes `format` with its one conversion applied to `value` into `out`
// (kTextSize bytes; the text is cut at 8191 characters). A format with no
// conversion, with more than one, or with anything else after a "%" is
// refused: `out` is emptied and the result is false.
bool FormatInteger(char* out, const char* format, int32_t value);

}  // namespace kiln

#endif
