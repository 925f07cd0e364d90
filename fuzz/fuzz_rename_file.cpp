// Fuzzes the rename file's text edit with an arbitrary file text and line.
//
//   input: [0] flags (bit 0: code-page-936 lead bytes) | [1] line length |
//          [2] line buffer size | line bytes | file text (the rest)
//
// The block is exactly RenameBlockSize bytes, so the sanitizers see any
// write past it. Properties checked: the new length is the text's plus the
// line's, plus ten when the header had to be added; with the header added
// the result is text, header, line; otherwise the result is the text with
// the line inserted whole at one place, every byte of the text kept.
// FormatRenameLine gets the line's two zero-separated parts and a buffer of
// its own size.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "script/rename_file_text.h"
#include "base/path_text.h"

namespace {

using namespace kiln;

bool Cp936LeadByte(uint8_t byte) { return byte >= 0x81 && byte <= 0xFE; }

void CheckFormat(const uint8_t* line, size_t lineLength, size_t bufferSize) {
  std::vector<char> parts(line, line + lineLength);
  parts.push_back(0);
  parts.push_back(0);
  const char* destination = parts.data();
  const char* source = destination + strlen(destination) + 1;
  if (source > parts.data() + lineLength) source = parts.data() + lineLength;
  std::vector<char> out(bufferSize == 0 ? 1 : bufferSize);
  int32_t length = FormatRenameLine(out.data(), int32_t(bufferSize), destination, source);
  size_t d = strlen(destination), s = strlen(source);
  if (length < 0) {
    if (d + s + 4 <= bufferSize) abort();  // it would have fitted
    return;
  }
  if (size_t(length) != d + s + 3 || size_t(length) >= bufferSize) abort();
  if (memcmp(out.data(), destination, d) != 0 || out[d] != '=') abort();
  if (memcmp(out.data() + d + 1, source, s) != 0) abort();
  if (out[size_t(length) - 2] != '\r' || out[size_t(length) - 1] != '\n' || out[size_t(length)])
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  SetLeadByteTest((data[0] & 1) ? Cp936LeadByte : nullptr);
  size_t lineLength = data[1];
  size_t bufferSize = data[2];
  data += 3;
  size -= 3;
  if (lineLength > size) lineLength = size;
  const uint8_t* line = data;
  const uint8_t* text = data + lineLength;
  uint32_t textLength = uint32_t(size - lineLength);

  CheckFormat(line, lineLength, bufferSize);

  uint32_t blockSize = RenameBlockSize(textLength, uint32_t(lineLength));
  if (blockSize != textLength + lineLength + kRenameSectionLength) abort();
  char* block = static_cast<char*>(calloc(blockSize, 1));
  memcpy(block, text, textLength);
  uint32_t length = InsertRenameLine(block, textLength, reinterpret_cast<const char*>(line),
                                     uint32_t(lineLength));

  if (length == textLength + lineLength + kRenameSectionLength) {
    if (memcmp(block, text, textLength) != 0) abort();
    if (memcmp(block + textLength, kRenameSection, kRenameSectionLength) != 0) abort();
    if (memcmp(block + textLength + kRenameSectionLength, line, lineLength) != 0) abort();
  } else if (length == textLength + lineLength) {
    // The text's common start and common end with the result must meet
    // around one place where the line sits.
    size_t head = 0;
    while (head < textLength && block[head] == char(text[head])) ++head;
    size_t tail = 0;
    while (tail < textLength && block[length - 1 - tail] == char(text[textLength - 1 - tail])) {
      ++tail;
    }
    if (head + tail < textLength) abort();
    // Any place in [textLength - tail, head] splits the result into the
    // text around some inserted bytes; at one of them they are the line.
    bool found = false;
    for (size_t at = textLength - tail; at <= head && !found; ++at) {
      found = memcmp(block + at, line, lineLength) == 0;
    }
    if (!found) abort();
  } else {
    abort();
  }
  for (uint32_t i = length; i < blockSize; ++i) {
    if (block[i]) abort();
  }
  free(block);
  SetLeadByteTest(nullptr);
  return 0;
}
