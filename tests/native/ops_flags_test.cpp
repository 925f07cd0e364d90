// The RuntimeFlags instructions: reading, setting and restoring, testing
// with a mask, and word or variable numbers that do not exist.
#include "tests/native/runner_script.h"

namespace kiln {
namespace {

using builder::Arg;
using test::ScriptRun;

class Flags : public ScriptRun {};

TEST_F(Flags, GetFlagReadsAnyWordInDecimal) {
  RuntimeFlags[RF_AUTO_CLOSE] = HF_AUTO_CLOSE;
  RuntimeFlags[RF_EXIT_CODE] = -1;
  RuntimeFlags[RF_RESERVED_15] = INT32_MIN;
  Emit(OP_GET_FLAG, {0, RF_AUTO_CLOSE});
  Emit(OP_GET_FLAG, {1, RF_EXIT_CODE});
  Emit(OP_GET_FLAG, {2, RF_RESERVED_15});
  Emit(OP_GET_FLAG, {3, RF_ERROR_COUNT});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(0), "32");
  EXPECT_EQ(Var(1), "-1");
  EXPECT_EQ(Var(2), "-2147483648");
  EXPECT_EQ(Var(3), "0");
}

TEST_F(Flags, SetFlagKeepsTheOldValueForRestore) {
  RuntimeFlags[RF_ERROR_COUNT] = 3;
  Emit(OP_SET_FLAG, {RF_ERROR_COUNT, N(0), 0});
  Emit(OP_GET_FLAG, {0, RF_ERROR_COUNT});
  Emit(OP_SET_FLAG, {RF_ERROR_COUNT, 0, 1});  // restore
  Emit(OP_SET_FLAG, {RF_REGISTRY_VIEW, S("0x100"), 0});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(0), "0");
  EXPECT_EQ(Errors(), 3);
  EXPECT_EQ(RuntimeFlags[RF_REGISTRY_VIEW], 0x100);
  EXPECT_EQ(SavedFlags[RF_REGISTRY_VIEW], 0);
  EXPECT_EQ(SavedFlags[RF_ERROR_COUNT], 3);
}

TEST_F(Flags, IfFlagJumpsOnTheWordAndKeepsTheMask) {
  const struct {
    int32_t value;
    int32_t mask;
    const char* outcome;
    int32_t after;
  } cases[] = {
      {0, 0, "clear", 0},        {4, 0, "set", 0},  // mask 0: tested and cleared at once
      {0x0F, 0x05, "set", 0x05}, {0x0A, 0x05, "set", 0}, {-1, -1, "set", -1},
  };
  for (const auto& c : cases) {
    NewScript();
    int set = script_.NewLabel(), clear = script_.NewLabel();
    Emit(OP_IF_FLAG, {Arg::Target(set), Arg::Target(clear), RF_RESERVED_6, c.mask});
    Emit(OP_RETURN);
    script_.Bind(set);
    Emit(OP_ASSIGN_STRING, {0, S("set")});
    Emit(OP_RETURN);
    script_.Bind(clear);
    Emit(OP_ASSIGN_STRING, {0, S("clear")});
    Emit(OP_RETURN);
    RuntimeFlags[RF_RESERVED_6] = c.value;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Var(0), c.outcome) << c.value << " mask " << c.mask;
    EXPECT_EQ(RuntimeFlags[RF_RESERVED_6], c.after) << c.value << " mask " << c.mask;
  }
}

// The usual idiom: did anything fail since the counter was cleared?
TEST_F(Flags, IfFlagOnTheErrorCounterTestsAndClearsIt) {
  int failed = script_.NewLabel(), done = script_.NewLabel();
  Emit(OP_INT_OP, {0, N(1), N(0), 3});  // division by 0: one error
  Emit(OP_IF_FLAG, {Arg::Target(failed), Arg::Target(done), RF_ERROR_COUNT, 0});
  script_.Bind(failed);
  Emit(OP_ASSIGN_STRING, {1, S("errors were counted")});
  script_.Bind(done);
  Emit(OP_IF_FLAG, {0, 0, RF_ERROR_COUNT, 0});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(1), "errors were counted");
  EXPECT_EQ(Errors(), 0);
}

TEST_F(Flags, WordsAndVariablesThatDoNotExistChangeNothing) {
  Emit(OP_GET_FLAG, {0, 16});
  Emit(OP_GET_FLAG, {0, -1});
  Emit(OP_GET_FLAG, {40, 0});
  Emit(OP_SET_FLAG, {16, N(5), 0});
  Emit(OP_SET_FLAG, {-16, N(5), 1});
  Emit(OP_IF_FLAG, {3, 3, 16, 0});  // no jump either: the normal end
  Emit(OP_RETURN);
  Emit(OP_ASSIGN_STRING, {1, S("jumped")});
  Emit(OP_RETURN);
  SetVar(0, "unchanged");
  RuntimeFlags[RF_RESERVED_15] = 9;
  int32_t flagsBefore[RF_WORD_COUNT];
  memcpy(flagsBefore, RuntimeFlags, sizeof flagsBefore);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(0), "unchanged");
  EXPECT_EQ(Var(1), "");
  EXPECT_EQ(Errors(), 6);
  RuntimeFlags[RF_ERROR_COUNT] = 0;
  EXPECT_EQ(memcmp(flagsBefore, RuntimeFlags, sizeof flagsBefore), 0);
  for (int32_t saved : SavedFlags) EXPECT_EQ(saved, 0);
}

}  // namespace
}  // namespace kiln
