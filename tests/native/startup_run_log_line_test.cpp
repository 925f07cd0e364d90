// The run log's line format and the exit codes' meanings.
#include <gtest/gtest.h>

#include <string>

#include "startup/run_log_line.h"

namespace kiln {
namespace {

const RunLogTime kTime = {2026, 3, 7, 9, 5, 2, 41};

std::string Line(const char* text, int room = 256) {
  std::string out(size_t(room) + 8, '#');
  int length = FormatRunLogLine(out.data(), room, kTime, text);
  EXPECT_EQ(out[size_t(length)], 0);
  EXPECT_LT(length, room);
  out.resize(size_t(length));
  return out;
}

TEST(RunLogLine, TimePrefixAndLineEnd) {
  EXPECT_EQ(Line("Extract: app.exe"), "2026-03-07 09:05:02.041 Extract: app.exe\r\n");
  EXPECT_EQ(Line(""), "2026-03-07 09:05:02.041\r\n");
  // Bytes above 0x7F (a code page's characters) pass unchanged.
  EXPECT_EQ(Line("\xB0\xB2\xD7\xB0"), "2026-03-07 09:05:02.041 \xB0\xB2\xD7\xB0\r\n");
}

TEST(RunLogLine, OneLinePerCall) {
  // The damaged-installer message has line breaks and ends in two.
  EXPECT_EQ(Line("first\nsecond\r\nthird\tx\n\n"),
            "2026-03-07 09:05:02.041 first second  third x\r\n");
  EXPECT_EQ(Line("\n\n"), "2026-03-07 09:05:02.041\r\n");
}

TEST(RunLogLine, CutToTheRoom) {
  const std::string text(100, 'x');
  const std::string line = Line(text.c_str(), 40);
  EXPECT_EQ(line, "2026-03-07 09:05:02.041 " + std::string(13, 'x') + "\r\n");
}

TEST(RunLogLine, ExitCodeMeanings) {
  EXPECT_STREQ(ExitCodeMeaning(0), "success");
  EXPECT_STREQ(ExitCodeMeaning(1), "cancelled by the user");
  EXPECT_EQ(std::string(ExitCodeMeaning(2)).rfind("failed (", 0), 0u);
  for (int code : {3, -1, 1223})
    EXPECT_STREQ(ExitCodeMeaning(code), "chosen by the installer's script");
}

}  // namespace
}  // namespace kiln
