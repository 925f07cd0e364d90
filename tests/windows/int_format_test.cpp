// The format instruction's formatter on Windows: wsprintfA behind the
// guard that lets only one integer conversion through.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "format/script_image.h"
#include "script/int_format.h"
#include "tests/native/int_format_cases.h"

namespace kiln {
namespace {

// Every format of the guard's grammar is let through and gives what
// wsprintfA gives.
TEST(IntFormatWin, TheWholeGrammarReachesWsprintf) {
  const char* flagSets[] = {"", "-", "#", "0", "-0", "#0", "-#", "-#0"};
  const char* widths[] = {"", "1", "6", "13", "0007"};
  const char* precisions[] = {"", ".", ".0", ".1", ".4", ".12"};
  const int32_t values[] = {0, 1, -1, 42, -42, 255, 4096, INT_MAX, INT_MIN, 'k'};
  int checked = 0;
  for (const char* flags : flagSets) {
    for (const char* width : widths) {
      for (const char* precision : precisions) {
        for (const char* type = "diuxXc"; *type; ++type) {
          const std::string format = std::string("[%") + flags + width + precision + *type + "]";
          for (int32_t value : values) {
            char expected[1100];
            wsprintfA(expected, format.c_str(), value);
            char out[kTextSize];
            ASSERT_TRUE(FormatInteger(out, format.c_str(), value)) << format;
            ASSERT_STREQ(out, expected) << format << " " << value;
            ++checked;
          }
        }
      }
    }
  }
  EXPECT_EQ(checked, 8 * 5 * 6 * 6 * 10);
}

TEST(IntFormatWin, FormatsTheCasesBothFormattersAgreeOn) { test::ExpectAgreedIntegerFormats(); }

TEST(IntFormatWin, StaysWithinWsprintfsLimit) { test::ExpectFormattedIntegerLimit(); }

}  // namespace
}  // namespace kiln
