// Cases of the format instruction's formatter that hold for both of its
// forms: wsprintfA on Windows and the C library's snprintf natively. The
// native and the Windows-side tests run them against their own.
#ifndef KILN_TESTS_NATIVE_INT_FORMAT_CASES_H
#define KILN_TESTS_NATIVE_INT_FORMAT_CASES_H

#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <string>

#include "format/script_image.h"
#include "script/int_format.h"

namespace kiln::test {

inline void ExpectAgreedIntegerFormats() {
  const struct {
    const char* format;
    int32_t value;
    const char* text;
  } cases[] = {
      {"%04d", 42, "0042"},    {"[%-5d]", 3, "[3    ]"},        {"%X", 48879, "BEEF"},
      {"%#x", 255, "0xff"},    {"%u", -1, "4294967295"},        {"%d", INT_MIN, "-2147483648"},
      {"%.3u", 7, "007"},      {"100%% of %d", 5, "100% of 5"}, {"%c", 65, "A"},
      {"[%3c]", 'k', "[  k]"}, {"[%-3c]", 'k', "[k  ]"},        {"%c", 0x141, "A"},  // the low byte
      {"%c!", 0, ""},  // a zero character ends the text
  };
  for (const auto& c : cases) {
    char out[kTextSize];
    ASSERT_TRUE(FormatInteger(out, c.format, c.value)) << c.format;
    EXPECT_STREQ(out, c.text) << c.format;
  }
}

// At most kFormattedIntegerLength characters and a zero are written,
// whatever the width or the literal text asks for.
inline void ExpectFormattedIntegerLimit() {
  char out[kTextSize];
  memset(out, 'x', sizeof out);
  ASSERT_TRUE(FormatInteger(out, "%9999d|", -5));
  EXPECT_EQ(strlen(out), size_t(kFormattedIntegerLength));
  EXPECT_EQ(out[0], ' ');
  EXPECT_EQ(out[kFormattedIntegerLength + 1], 'x');
  const std::string literal(3000, 'a');
  ASSERT_TRUE(FormatInteger(out, (literal + "%d").c_str(), 1));
  EXPECT_EQ(std::string(out), literal.substr(0, kFormattedIntegerLength));
}

}  // namespace kiln::test

#endif
