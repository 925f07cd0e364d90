// The line reader of the file-read instruction, fed from a file in memory
// the way the instruction feeds it: one byte at a time, stepping back over
// a byte the reader hands back.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "format/script_image.h"
#include "script/ops_file_handles_line.h"

namespace kiln {
namespace {

// One call of the instruction: the line read from `file` at `*position`.
std::string ReadLineAt(const std::string& file, size_t* position, int32_t maximum) {
  char out[kTextSize];
  LineReader line = StartLine(out, maximum);
  while (*position < file.size()) {
    LineStep step = TakeLineByte(line, uint8_t(file[(*position)++]));
    if (step == LINE_PUT_BACK) {
      --*position;
      break;
    }
    if (step == LINE_COMPLETE) break;
  }
  return std::string(out, size_t(line.length));
}

// Every line of `file`, call after call, until a call reads nothing.
std::vector<std::string> Lines(const std::string& file, int32_t maximum) {
  std::vector<std::string> lines;
  size_t position = 0;
  for (size_t calls = 0; calls <= file.size(); ++calls) {
    std::string line = ReadLineAt(file, &position, maximum);
    if (line.empty()) break;
    lines.push_back(line);
  }
  return lines;
}

using Strings = std::vector<std::string>;

TEST(HandlesLine, EndOfLineSequencesAndLimits) {
  const struct {
    std::string file;
    int32_t maximum;
    Strings lines;
  } cases[] = {
      {"a\r\nb", 100, {"a\r\n", "b"}},
      {"a\n\rb", 100, {"a\n\r", "b"}},
      {"\n\n", 100, {"\n", "\n"}},
      {"\r\r", 100, {"\r", "\r"}},
      {"\r\r\n", 100, {"\r", "\r\n"}},
      {"a\r\n\r\nb", 100, {"a\r\n", "\r\n", "b"}},
      // LF CR pairs up, so the LF after it starts a line of its own.
      {"a\n\r\nb", 100, {"a\n\r", "\n", "b"}},
      {"a\r\n\n", 100, {"a\r\n", "\n"}},
      {"one\ntwo\n", 100, {"one\n", "two\n"}},
      {"", 100, {}},
      {"abcdef", 4, {"abcd", "ef"}},
      // The maximum cuts between the two halves of a pair.
      {"abc\r\nd", 4, {"abc\r", "\n", "d"}},
      {"abc\r\nd", 3, {"abc", "\r\n", "d"}},
      {"ab\n", 1, {"a", "b", "\n"}},
      // A zero byte ends the line and stays in it.
      {std::string("a\0b", 3), 100, {std::string("a\0", 2), "b"}},
      {std::string("\0\0", 2), 100, {std::string("\0", 1), std::string("\0", 1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.file) + " maximum " + std::to_string(c.maximum));
    EXPECT_EQ(Lines(c.file, c.maximum), c.lines);
  }
}

TEST(HandlesLine, TheByteAfterTheLineIsHandedBackUnwritten) {
  char out[8];
  memset(out, 'x', sizeof out);
  LineReader line = StartLine(out, 6);
  EXPECT_EQ(TakeLineByte(line, 'a'), LINE_MORE);
  EXPECT_EQ(TakeLineByte(line, '\n'), LINE_MORE);
  EXPECT_EQ(TakeLineByte(line, 'b'), LINE_PUT_BACK);
  EXPECT_EQ(line.length, 2);
  EXPECT_EQ(out[2], 'x');
}

TEST(HandlesLine, AFullLineTakesNoMoreBytes) {
  char out[4];
  memset(out, 'x', sizeof out);
  LineReader line = StartLine(out, 2);
  EXPECT_EQ(TakeLineByte(line, 'a'), LINE_MORE);
  EXPECT_EQ(TakeLineByte(line, '\r'), LINE_COMPLETE);
  // A caller that reads on anyway: the other half of the pair would fit
  // the rule, but not the buffer.
  EXPECT_EQ(TakeLineByte(line, '\n'), LINE_PUT_BACK);
  EXPECT_EQ(line.length, 2);
  EXPECT_EQ(out[2], 'x');
}

}  // namespace
}  // namespace kiln
