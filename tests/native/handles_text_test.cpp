// Handles kept in variables as text: 64-bit values survive the round trip,
// and the 64-bit reader agrees with ParseInt in its low 32 bits, so a
// 32-bit build and a 64-bit build read every text alike.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "script/expand.h"
#include "script/ops_file_handles_text.h"
#include "base/path_text.h"

namespace kiln {
namespace {

std::string Format64(int64_t value) {
  char text[kInt64TextSize];
  int written = FormatInt64(text, value);
  EXPECT_EQ(size_t(written), strlen(text));
  return text;
}

TEST(HandlesText, SixtyFourBitValuesRoundTrip) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-1, "-1"},  // INVALID_HANDLE_VALUE
      {0x1C, "28"},
      {INT32_MAX, "2147483647"},
      {INT32_MIN, "-2147483648"},
      {int64_t(1) << 32, "4294967296"},
      {(int64_t(1) << 32) + 5, "4294967301"},
      {0x7FF6ABCD1230, "140697421025840"},
      {-(int64_t(1) << 32) - 1, "-4294967297"},
      {INT64_MAX, "9223372036854775807"},
      {INT64_MIN, "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Format64(c.value), c.text);
    EXPECT_EQ(ParseInt64(c.text), c.value) << c.text;
  }
}

TEST(HandlesText, LowHalfAgreesWithParseInt) {
  const char* texts[] = {"",
                         "abc",
                         "123",
                         "-5",
                         "12abc",
                         "0x1F",
                         "0X1f",
                         "-0x10",
                         "017",
                         "08",
                         "0x",
                         "-",
                         "4294967297",
                         "0xFFFFFFFF",
                         "0x123456789AB",
                         "-2147483649",
                         "99999999999999999999999",
                         "-9223372036854775809"};
  for (const char* text : texts) {
    EXPECT_EQ(int32_t(uint32_t(uint64_t(ParseInt64(text)))), ParseInt(text)) << text;
  }
  EXPECT_EQ(ParseInt64("0x123456789AB"), 0x123456789AB);
  EXPECT_EQ(ParseInt64("-0x10"), -16);
}

// The 32-bit build writes handles with FormatInt: for every 32-bit value
// the 64-bit writer gives the same text.
TEST(HandlesText, ThirtyTwoBitValuesReadTheSameEitherWay) {
  const int32_t values[] = {0, 1, -1, 28, 1000000, INT32_MAX, INT32_MIN, -7};
  for (int32_t value : values) {
    char expected[12];
    FormatInt(expected, value);
    EXPECT_EQ(Format64(value), expected);
  }
}

TEST(HandlesText, HandlesKeepTheirFullWidth) {
  static_assert(sizeof(intptr_t) == 8, "the native build is 64-bit");
  const intptr_t handles[] = {intptr_t(0x7FF6ABCD1230), intptr_t(1) << 32, -1, 4, INTPTR_MIN};
  for (intptr_t handle : handles) {
    char text[kInt64TextSize];
    FormatHandle(text, handle);
    EXPECT_EQ(ParseHandle(text), handle) << text;
  }
  char text[kInt64TextSize];
  FormatHandle(text, intptr_t(1) << 32);
  EXPECT_STREQ(text, "4294967296");
  EXPECT_EQ(ParseHandle("-1"), intptr_t(-1));
}

}  // namespace
}  // namespace kiln
