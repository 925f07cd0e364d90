// The integer instructions: arithmetic, comparison and formatting, and the
// formatter itself against the C library's printf.
#include <limits.h>
#include <stdio.h>

#include "script/int_format.h"
#include "tests/native/int_format_cases.h"
#include "tests/native/runner_script.h"

namespace kiln {
namespace {

using builder::Arg;
using test::ScriptRun;

class Integers : public ScriptRun {};

TEST_F(Integers, IntOpComputesEveryOperation) {
  const struct {
    const char* a;
    const char* b;
    int32_t operation;
    const char* result;
    int32_t failed;
  } cases[] = {
      {"5", "3", 0, "8", 0},
      {"2147483647", "1", 0, "-2147483648", 0},  // wraps
      {"5", "7", 1, "-2", 0},
      {"-2147483648", "1", 1, "2147483647", 0},
      {"-6", "7", 2, "-42", 0},
      {"65536", "65536", 2, "0", 0},
      {"7", "2", 3, "3", 0},
      {"-7", "2", 3, "-3", 0},  // toward zero
      {"7", "0", 3, "0", 1},
      {"-2147483648", "-1", 3, "-2147483648", 0},
      {"0x0C", "0x03", 4, "15", 0},
      {"0x0C", "0x0A", 5, "8", 0},
      {"0x0C", "0x0A", 6, "6", 0},
      {"0", "5", 7, "1", 0},
      {"3", "0", 7, "0", 0},
      {"0", "0", 8, "0", 0},
      {"0", "-1", 8, "1", 0},
      {"2", "0", 9, "0", 0},
      {"2", "-3", 9, "1", 0},
      {"7", "3", 10, "1", 0},
      {"-7", "2", 10, "-1", 0},  // the sign of a
      {"7", "-2", 10, "1", 0},
      {"7", "0", 10, "0", 1},
      {"-2147483648", "-1", 10, "0", 0},
      {"1", "33", 11, "2", 0},  // b AND 31
      {"1", "31", 11, "-2147483648", 0},
      {"-8", "1", 12, "-4", 0},  // the sign bit copied in
      {"-1", "31", 12, "-1", 0},
      {"0x40000000", "62", 12, "1", 0},
      {"1234", "5", 13, "1234", 0},  // any other operation: a
      {"1234", "5", -1, "1234", 0},
  };
  int32_t k = 0;
  for (const auto& c : cases) {
    SetVar(k, "old");
    Emit(OP_INT_OP, {k++, S(c.a), S(c.b), c.operation});
  }
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  k = 0;
  int32_t failures = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(Var(k++), c.result) << c.a << " op " << c.operation << " " << c.b;
    failures += c.failed;
  }
  EXPECT_EQ(Errors(), failures);
}

TEST_F(Integers, IntOpReadsItsOperandsFromVariables) {
  SetVar(1, "-0x1F");
  SetVar(2, "010");
  Emit(OP_INT_OP, {0, S("$1"), S("$2"), 0});
  Emit(OP_INT_OP, {1, S("$1"), S("$1"), 1});  // writes the variable it reads
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(0), "-23");
  EXPECT_EQ(Var(1), "0");
}

TEST_F(Integers, IntCompareSignedAndUnsigned) {
  const struct {
    const char* a;
    const char* b;
    int32_t isUnsigned;
    const char* outcome;
  } cases[] = {
      {"-1", "1", 0, "less"},
      {"-1", "1", 1, "greater"},
      {"5", "5", 0, "equal"},
      {"0xFFFFFFFF", "-1", 1, "equal"},
      {"-2147483648", "2147483647", 0, "less"},
      {"-2147483648", "2147483647", 1, "greater"},
      {"3", "2", 0, "greater"},
      {"2", "3", 7, "less"},
  };
  int32_t k = 0;
  for (const auto& c : cases) {
    int equal = script_.NewLabel(), less = script_.NewLabel(), greater = script_.NewLabel();
    Emit(OP_INT_COMPARE, {S(c.a), S(c.b), Arg::Target(equal), Arg::Target(less),
                          Arg::Target(greater), c.isUnsigned});
    EmitOutcomes(k, {{equal, "equal"}, {less, "less"}, {greater, "greater"}});
    ++k;
  }
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  k = 0;
  for (const auto& c : cases)
    EXPECT_EQ(Var(k++), c.outcome) << c.a << " vs " << c.b << " unsigned " << c.isUnsigned;
  EXPECT_EQ(Errors(), 0);
}

TEST_F(Integers, IntFormatFormatsOrRefuses) {
  const struct {
    const char* format;
    const char* value;
    const char* text;  // null: refused
  } cases[] = {
      {"%04d", "42", "0042"},
      {"%d%%", "99", "99%"},
      {"%%%x%%", "255", "%ff%"},
      {"0x%08X", "48879", "0x0000BEEF"},
      {"%u", "-1", "4294967295"},
      {"[%-5i]", "-3", "[-3   ]"},
      {"%#x", "255", "0xff"},
      {"%.3u", "7", "007"},
      {"%+d", "7", nullptr},    // a flag wsprintfA does not know
      {"%o", "8", nullptr},     // nor a conversion
      {"%c%c", "65", nullptr},  // two conversions
      {"%s", "1", nullptr},
      {"%ld", "1", nullptr},
      {"%*d", "1", nullptr},
      {"%n", "1", nullptr},
      {"no conversion", "1", nullptr},
      {"%", "1", nullptr},
      {"%d %", "1", nullptr},
      {"%5%", "1", nullptr},
  };
  int32_t k = 0;
  for (const auto& c : cases) {
    SetVar(k, "old");
    Emit(OP_INT_FORMAT, {k++, script_.AddRawString(c.format), S(c.value)});
  }
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  k = 0;
  int32_t refused = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(Var(k++), c.text ? c.text : "") << c.format;
    refused += c.text ? 0 : 1;
  }
  EXPECT_EQ(Errors(), refused);
}

// Natively the formatter is the C library's; the Windows-side tests run
// the same cases against wsprintfA.
TEST(FormatInteger, FormatsTheCasesBothFormattersAgreeOn) { test::ExpectAgreedIntegerFormats(); }

TEST(FormatInteger, CutsAtTheFormattersLimit) { test::ExpectFormattedIntegerLimit(); }

TEST(FormatInteger, RefusalEmptiesTheOutput) {
  for (const char* format :
       {"", "plain", "%d%d", "%d%s", "%hd", "%lld", "%I64d", "%.*d", "%-", "%p", "%e", "%%",
        // flags and a conversion wsprintfA does not have, and numbers past
        // four digits
        "%+d", "% d", "%o", "%10000d", "%.10000d", "%00000010000d"}) {
    char out[kTextSize];
    strcpy(out, "old");
    EXPECT_FALSE(FormatInteger(out, format, 1)) << format;
    EXPECT_STREQ(out, "") << format;
  }
}

}  // namespace
}  // namespace kiln
