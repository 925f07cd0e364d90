// String expansion: encoded strings of the script image turned into text.
// An instruction decodes its parameters with it through Operation
// (script/operation.h).
//
// Encoded string: bytes 1..251 literal, then a zero.
//   252 x        byte x literally
//   253 b1 b2    variable (b2 & 0x7F) * 128 + (b1 & 0x7F)
//   254 b1 b2    shell folder; b1, b2 used whole
//   255 b1 b2    language string (b2 & 0x7F) * 128 + (b1 & 0x7F), expanded
// An operand byte 0 is the terminator, never an operand: such a string
// ends there, so no read passes the zero that ends the string block.
#ifndef KILN_SCRIPT_EXPAND_H
#define KILN_SCRIPT_EXPAND_H

#include <stdint.h>

#include "format/script_image.h"

namespace kiln {

constexpr int kExpansionAreaSize = 2 * kTextSize;
constexpr int kParamSlotCount = 5;
constexpr int kInstructionParamCount = 6;
// Nesting of language strings (and registry defaults) beyond this depth
// gives an empty item: a string that reaches itself again ends here.
constexpr int kMaxExpansionDepth = 16;
// Items (variables, folders, language strings) one expansion takes, nested
// ones included; then it ends, as it ends at the 8192 mark. The depth bound
// alone would let a short string whose items each name a string with
// several items take exponential time.
constexpr int kMaxExpansionItems = 8192;

// Every expansion is built here. The first 8192 bytes bound the text; the
// rest takes the last item that crosses that mark.
extern char ExpansionArea[kExpansionAreaSize];
// The text parameters of the instruction being executed.
extern char ParamSlots[kParamSlotCount][kTextSize];

// Expands string reference `ref`. With `dest` outside ExpansionArea the
// text (at most 8191 characters) is copied there and `dest` is returned;
// with `dest` null the text stays in the area (up to 16383 characters when
// the last item crossed the 8192 mark) and the area's start is returned,
// valid until the next expansion. A `dest` inside the area is written in
// place and the area's start returned; nested expansions use that.
char* ExpandString(char* dest, int32_t ref);

// Decimal, octal (0 then a digit 0..7) or hexadecimal (0x) number with an
// optional leading minus; the first other character ends it; 32-bit wrap.
int32_t ParseInt(const char* text);
// The same grammar with a 64-bit wrap: its low 32 bits are ParseInt's
// result for every text.
int64_t ParseInt64(const char* text);

// Writes the raw path of folder code (b1, b2) at `out`: at most kTextSize
// bytes including the zero, an empty text when there is no such folder.
// For a registry-based code (b1 & 0x80) it writes only the registry value;
// the default text, the Quick Launch suffix and the cleaning are added by
// the expansion itself.
using FolderCodeFunction = void (*)(char* out, uint8_t b1, uint8_t b2);
// The frame window handle as VAR_PARENT_WINDOW shows it, 0 without a frame.
using FrameHandleFunction = int32_t (*)();

// Installed by the Windows layer. Without them a folder code gives an
// empty item and VAR_PARENT_WINDOW the text 0.
extern FolderCodeFunction FolderCodeHook;
extern FrameHandleFunction FrameHandleHook;

}  // namespace kiln

#endif
