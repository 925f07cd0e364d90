#include "script/ops_file_handles_line.h"

namespace kiln {

namespace {

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;

bool IsEndOfLine(uint8_t byte) { return byte == kCarriageReturn || byte == kLineFeed; }

}  // namespace

LineReader StartLine(char* out, int32_t maximum) { return LineReader{out, 0, maximum, 0}; }

LineStep TakeLineByte(LineReader& reader, uint8_t byte) {
  // Only a caller that reads on after the end gets here with a full line.
  if (reader.length >= reader.maximum) return LINE_PUT_BACK;
  if (IsEndOfLine(reader.previous)) {
    // Only the other half of a CR LF or LF CR pair still belongs to this
    // line; a repeated end-of-line byte starts the next one.
    if (byte == reader.previous || !IsEndOfLine(byte)) return LINE_PUT_BACK;
    reader.out[reader.length++] = char(byte);
    return LINE_COMPLETE;
  }
  reader.out[reader.length++] = char(byte);
  reader.previous = byte;
  if (byte == 0 || reader.length >= reader.maximum) return LINE_COMPLETE;
  return LINE_MORE;
}

}  // namespace kiln
