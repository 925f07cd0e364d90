// The string instructions: parts, lengths, comparisons and environment
// expansion.
#include <stdlib.h>

#include "tests/native/runner_script.h"

namespace kiln {
namespace {

using builder::Arg;
using test::ScriptRun;

class Strings : public ScriptRun {};

TEST_F(Strings, AssignStringTakesParts) {
  // Raw 0 for the length is no limit; every other length and start is the
  // integer of a text.
  constexpr int32_t kNoLimit = INT32_MIN;
  const struct {
    int32_t length;
    int32_t start;
    const char* part;
  } cases[] = {
      {kNoLimit, 0, "abcdef"},
      {2, 0, "ab"},
      {-2, 0, "abcd"},
      {kNoLimit, -2, "ef"},
      {kNoLimit, -10, ""},
      {kNoLimit, 10, ""},
      {-10, 0, ""},
      {0, 0, ""},  // a length given as the text 0
      {2, 3, "de"},
      {10, 4, "ef"},  // a length past the end
      {-1, -3, "de"},
      {-3, 3, ""},
      {kNoLimit, -6, "abcdef"},
      {kNoLimit, 6, ""},
      {8191, 1, "bcdef"},
      {8192, 0, "abcdef"},
  };
  // Case k writes variable k.
  int32_t k = 0;
  for (const auto& c : cases) {
    int32_t length = c.length == kNoLimit ? 0 : N(c.length);
    SetVar(k, "old text");
    Emit(OP_ASSIGN_STRING, {k++, S("abcdef"), length, N(c.start)});
  }
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  k = 0;
  for (const auto& c : cases)
    EXPECT_EQ(Var(k++), c.part) << "length " << c.length << " start " << c.start;
  EXPECT_EQ(Errors(), 0);
}

TEST_F(Strings, AssignStringReadsItsTextBeforeEmptyingTheVariable) {
  SetVar(0, "hello world");
  Emit(OP_ASSIGN_STRING, {0, S("$0"), N(5), N(6)});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(0), "world");
}

TEST_F(Strings, AssignStringKeepsAtMost8191Characters) {
  std::string longText(8191, 'x');
  SetVar(2, longText);
  Emit(OP_ASSIGN_STRING, {0, S("$2$2")});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(0), longText);
}

TEST_F(Strings, StrlenCountsTheExpandedText) {
  SetVar(3, std::string(300, 'y'));
  Emit(OP_STRLEN, {0, S("abc$3")});
  Emit(OP_STRLEN, {1, 0});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(0), "303");
  EXPECT_EQ(Var(1), "0");
  EXPECT_EQ(Errors(), 0);
}

TEST_F(Strings, StrcmpJumpsOnEqualityWithOrWithoutCase) {
  // Target 4 marks "equal" in variable 0, target 6 "different".
  const struct {
    const char* a;
    const char* b;
    int32_t exact;
    const char* outcome;
  } cases[] = {
      {"abc", "ABC", 0, "equal"},       {"abc", "ABC", 1, "different"},  {"abc", "abc", 1, "equal"},
      {"abc", "abd", 0, "different"},   {"abc", "abcd", 0, "different"}, {"", "", 1, "equal"},
      {"Kiln 1", "kILN 1", 0, "equal"},
  };
  // Case k compares and marks the outcome in variable k.
  int32_t k = 0;
  for (const auto& c : cases) {
    int equal = script_.NewLabel(), different = script_.NewLabel();
    SetVar(31 + k, c.b);
    Emit(OP_STRCMP, {S(c.a), S("${" + std::to_string(31 + k) + "}"), Arg::Target(equal),
                     Arg::Target(different), c.exact});
    EmitOutcomes(k, {{equal, "equal"}, {different, "different"}});
    ++k;
  }
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  k = 0;
  for (const auto& c : cases)
    EXPECT_EQ(Var(k++), c.outcome) << c.a << " / " << c.b << " exact " << c.exact;
  EXPECT_EQ(Errors(), 0);
}

TEST_F(Strings, ExpandEnvReplacesEnvironmentVariables) {
  setenv("KILN_RUNNER_TEST", "C:\\Kiln", 1);
  unsetenv("KILN_RUNNER_UNSET");
  Emit(OP_EXPAND_ENV, {0, S("%KILN_RUNNER_TEST%\\bin"), 0});
  Emit(OP_EXPAND_ENV, {1, S("%KILN_RUNNER_UNSET%"), 0});  // unchanged, allowed
  Emit(OP_EXPAND_ENV, {2, S("%KILN_RUNNER_UNSET%"), 1});  // unchanged, fails
  Emit(OP_EXPAND_ENV, {3, S("at %KILN_RUNNER_TEST%"), 1});
  Emit(OP_RETURN);
  SetVar(2, "old");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(0), "C:\\Kiln\\bin");
  EXPECT_EQ(Var(1), "%KILN_RUNNER_UNSET%");
  EXPECT_EQ(Var(2), "");
  EXPECT_EQ(Var(3), "at C:\\Kiln");
  EXPECT_EQ(Errors(), 1);
  unsetenv("KILN_RUNNER_TEST");
}

TEST_F(Strings, ExpandEnvFailureEmptiesTheVariable) {
  System.expandEnvironment = [](const char*, char* out, uint32_t) -> uint32_t {
    strcpy(out, "partial");
    return 0;
  };
  SetVar(0, "old");
  Emit(OP_EXPAND_ENV, {0, S("%PATH%"), 0});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(0), "");
  EXPECT_EQ(Errors(), 1);
}

TEST_F(Strings, ExpandEnvTerminatesAnOverlongResult) {
  // The system fills the whole buffer and reports the larger size needed.
  System.expandEnvironment = [](const char*, char* out, uint32_t size) -> uint32_t {
    memset(out, 'z', size);
    return size + 100;
  };
  Emit(OP_EXPAND_ENV, {0, S("%HUGE%"), 0});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(0), std::string(kTextSize - 1, 'z'));
  EXPECT_EQ(Errors(), 0);
}

TEST_F(Strings, NoVariableOutsideTheFortyIsWritten) {
  for (int32_t variable : {40, -1, 1000000}) {
    Emit(OP_STRLEN, {variable, S("abc")});
    Emit(OP_ASSIGN_STRING, {variable, S("abc")});
    Emit(OP_EXPAND_ENV, {variable, S("abc"), 0});
  }
  Emit(OP_RETURN);
  char before[VAR_COUNT][kTextSize];
  memcpy(before, Variables, sizeof before);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(memcmp(before, Variables, sizeof before), 0);
  EXPECT_EQ(Errors(), 9);
}

}  // namespace
}  // namespace kiln
