// Reading a text line one byte at a time, for the file-read instruction.
//
// A line ends after its end-of-line sequence, which stays in the line:
// CR LF and LF CR count as one sequence, two equal end-of-line bytes
// (CR CR, LF LF) end two lines. A zero byte ends the line as well (it is
// kept; the text ends there), and so does the maximum length. The byte
// after an end-of-line sequence belongs to the next line: the reader hands
// it back and the caller steps the file back over it.
//
//   LineReader line = StartLine(out, maximum);
//   while (a byte b was read) {
//     LineStep step = TakeLineByte(line, b);
//     if (step == LINE_PUT_BACK) { step the file back one byte; break; }
//     if (step == LINE_COMPLETE) break;
//   }
//   out[line.length] = 0;
#ifndef KILN_SCRIPT_OPS_FILE_HANDLES_LINE_H
#define KILN_SCRIPT_OPS_FILE_HANDLES_LINE_H

#include <stdint.h>

namespace kiln {

enum LineStep : int {
  LINE_MORE,      // the byte was appended; read on
  LINE_COMPLETE,  // the byte was appended; the line is complete
  LINE_PUT_BACK,  // the byte was not appended; the line is complete
};

struct LineReader {
  char* out;         // at least `maximum` + 1 bytes
  int32_t length;    // bytes appended so far
  int32_t maximum;   // 1 or more
  uint8_t previous;  // the byte appended last; 0 before the first
};

// A reader for a line of at most `maximum` (1 or more) bytes into `out`.
LineReader StartLine(char* out, int32_t maximum);

// Takes the next byte read; appends it to reader.out unless the result is
// LINE_PUT_BACK. Never appends past reader.maximum bytes.
LineStep TakeLineByte(LineReader& reader, uint8_t byte);

}  // namespace kiln

#endif
