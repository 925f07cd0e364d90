// The code runner: jump targets, the end of code, aborts through nested
// calls, the nesting bound, the code block's bounds, the opcodes without
// effect and the progress feed.
#include <limits.h>

#include <utility>

#include "script/expand.h"
#include "tests/native/runner_script.h"

namespace kiln {
namespace {

using builder::Arg;
using test::ScriptRun;

TEST(JumpTarget, ReadsNegativeResultsFromVariables) {
  memset(Variables, 0, sizeof Variables);
  strcpy(Variables[0], "7");
  strcpy(Variables[1], "-3");
  strcpy(Variables[2], "2147483647");
  strcpy(Variables[39], "0x10");
  const struct {
    int32_t r;
    int32_t target;
  } cases[] = {
      {0, 0},
      {5, 5},
      {INT_MAX, INT_MAX},
      {-1, 7},           // variable 0
      {-2, -3},          // variable 1
      {-3, 2147483647},  // variable 2: a target, never an abort
      {-4, 0},           // an empty variable
      {-40, 16},         // variable 39
      {-41, kNoJumpTarget},
      {INT_MIN, kNoJumpTarget},
  };
  for (const auto& c : cases) EXPECT_EQ(JumpTarget(c.r), c.target) << c.r;
  memset(Variables, 0, sizeof Variables);
}

TEST(MulDivRound, RoundsHalvesAwayFromZero) {
  const struct {
    int32_t a, b, c, result;
  } cases[] = {
      {1, 30000, 7, 4286},                 // 4285.71
      {3, 30000, 4, 22500}, {5, 3, 2, 8},  // 7.5
      {-5, 3, 2, -8},       {5, 3, -2, -8},
      {-5, -3, -2, -8},     {-5, -3, 2, 8},
      {1, 1, 3, 0},         {2, 1, 3, 1},
      {-1, 1, 3, 0},        {-2, 1, 3, -1},
      {0, 30000, 0, -1},                               // no total
      {7, 30000, 0, -1},    {INT_MAX, 2, 2, INT_MAX},  // the product needs 64 bits
      {INT_MAX, 2, 1, -1},                             // overflow
      {INT_MIN, 1, 1, -1},  {-INT_MAX, 1, 1, -INT_MAX},
      {INT_MIN, -1, 1, -1}, {INT_MIN, 1, -1, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MulDivRound(c.a, c.b, c.c), c.result) << c.a << " * " << c.b << " / " << c.c;
}

// Instruction 0 jumps by its raw result; instructions 1 to 7 each mark
// variable 10 + k as reached; instruction 8 returns.
class JumpTrace : public ScriptRun {
 protected:
  void Write(int32_t result) {
    Emit(OP_JUMP, {result});
    for (int k = 1; k <= 7; ++k) Emit(OP_ASSIGN_STRING, {10 + k, S("hit")});
    Emit(OP_RETURN);
  }
  // The first instruction reached after the jump, 0 when none was.
  static int FirstReached() {
    for (int k = 1; k <= 7; ++k) {
      if (Var(10 + k) == "hit") return k;
    }
    return 0;
  }
};

TEST_F(JumpTrace, ContinuesAtTheTargetOrLeaves) {
  const struct {
    int32_t result;
    const char* variable0;
    const char* variable1;
    int32_t runResult;
    int firstReached;  // 0: none
  } cases[] = {
      {0, "", "", 0, 1},     // the next instruction
      {5, "", "", 0, 4},     // 1-based: instruction 4
      {2, "", "", 0, 1},     // instruction 1, the next one anyway
      {8, "", "", 0, 7},     // the last marker
      {9, "", "", 0, 0},     // the OP_RETURN
      {-1, "7", "", 0, 6},   // variable 0 holds 7: instruction 6
      {-1, "0", "", 0, 1},   // variable 0 holds 0: the next instruction
      {-1, "-3", "", 0, 0},  // a negative target leaves the code normally
      {-2, "", "3", 0, 2},   // variable 1
      {-1, "-2147483648", "", 0, 0},
      // The largest target lies past the code block: aborted, not run.
      {-1, "2147483647", "", CODE_ABORT, 0},
      {10, "", "", CODE_ABORT, 0},   // instruction 9: just past the block
      {-41, "", "", CODE_ABORT, 0},  // no variable 40
  };
  Write(0);
  Load();
  Instruction* code = reinterpret_cast<Instruction*>(Blocks[BLOCK_CODE].address);
  for (const auto& c : cases) {
    ResetState();
    SetVar(0, c.variable0);
    SetVar(1, c.variable1);
    code[0].p[0] = c.result;
    EXPECT_EQ(Run(), c.runResult) << c.result << " " << c.variable0;
    EXPECT_EQ(FirstReached(), c.firstReached) << c.result << " " << c.variable0;
  }
}

TEST_F(ScriptRun, JumpToOneContinuesAtInstructionZero) {
  Emit(OP_INT_OP, {0, S("$0"), N(1), 0});  // variable 0 += 1
  Emit(OP_INT_COMPARE, {S("$0"), N(3), 4, 1, 4});
  Emit(OP_RETURN);
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(0), "3");
}

TEST_F(ScriptRun, ReturnFirstRunsNothing) {
  Emit(OP_RETURN);
  Emit(OP_ASSIGN_STRING, {0, S("ran")});
  EXPECT_EQ(Run(0), 0);
  EXPECT_EQ(Var(0), "");
  EXPECT_EQ(RunCode(-1, nullptr), 0);
  EXPECT_EQ(RunCode(INT_MIN, nullptr), 0);
}

TEST_F(ScriptRun, CallbacksRunTheirSlotOrNothing) {
  Emit(OP_ASSIGN_STRING, {0, S("gui init")});
  Emit(OP_RETURN);
  int32_t quit = Emit(OP_QUIT);
  script_.Header().callbacks[CB_GUI_INIT] = 0;
  script_.Header().callbacks[CB_CANCEL] = quit;
  Load();
  EXPECT_EQ(RunCallback(CB_INIT), 0);  // empty slot
  EXPECT_EQ(Var(0), "");
  EXPECT_EQ(RunCallback(CB_GUI_INIT), 0);
  EXPECT_EQ(Var(0), "gui init");
  EXPECT_EQ(RunCallback(CB_CANCEL), CODE_ABORT);
  EXPECT_EQ(RunCallback(CB_COUNT), 0);
  EXPECT_EQ(RunCallback(-1), 0);
}

TEST_F(ScriptRun, CodeOutsideTheBlockAborts) {
  Emit(OP_ASSIGN_STRING, {0, S("ran")});  // and no OP_RETURN after it
  Load();
  EXPECT_EQ(RunCode(1, nullptr), CODE_ABORT);
  EXPECT_EQ(Var(0), "");
  // Running past the last instruction is leaving the block too.
  EXPECT_EQ(RunCode(0, nullptr), CODE_ABORT);
  EXPECT_EQ(Var(0), "ran");
  EXPECT_EQ(RunCode(INT_MAX, nullptr), CODE_ABORT);
}

TEST(RunCodeUnbound, AbortsWithoutACodeBlock) {
  test::Unbind();
  EXPECT_EQ(RunCode(0, nullptr), CODE_ABORT);
  EXPECT_EQ(RunCode(-1, nullptr), 0);
  EXPECT_EQ(RunCallback(CB_INIT), 0);
}

TEST_F(ScriptRun, OpcodesWithoutEffectLeaveEverythingAlone) {
  Load();
  for (int32_t opcode : {0, int32_t(OP_RETURN), int32_t(OP_RESERVED_65), int32_t(OP_RESERVED_66),
                         68, 1000, -1, INT_MIN}) {
    RuntimeFlags[RF_ERROR_COUNT] = 5;
    SetVar(3, "kept");
    // Parameters that would fail or write for a real operation.
    Instruction instruction = {opcode, {3, 99, 3, 3, 3, 3}};
    EXPECT_EQ(ExecuteInstruction(instruction), 0) << opcode;
    EXPECT_EQ(Errors(), 5) << opcode;
    EXPECT_EQ(Var(3), "kept") << opcode;
  }
}

TEST_F(ScriptRun, RunnerPassesOverOpcodesWithoutEffect) {
  Emit(0);
  Emit(OP_RESERVED_65);
  Emit(OP_RESERVED_66);
  Emit(68);
  Emit(OP_ASSIGN_STRING, {0, S("reached")});
  Emit(OP_RETURN);
  RuntimeFlags[RF_ERROR_COUNT] = 2;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(0), "reached");
  EXPECT_EQ(Errors(), 2);
}

TEST_F(ScriptRun, AbortThreeCallsDeepEndsEveryLevel) {
  int level1 = script_.NewLabel(), level2 = script_.NewLabel(), level3 = script_.NewLabel();
  Emit(OP_CALL, {Arg::Target(level1)});
  Emit(OP_ASSIGN_STRING, {0, S("after level 1")});
  Emit(OP_RETURN);
  script_.Bind(level1);
  Emit(OP_CALL, {Arg::Target(level2)});
  Emit(OP_ASSIGN_STRING, {1, S("after level 2")});
  Emit(OP_RETURN);
  script_.Bind(level2);
  Emit(OP_CALL, {Arg::Target(level3)});
  Emit(OP_ASSIGN_STRING, {2, S("after level 3")});
  Emit(OP_RETURN);
  script_.Bind(level3);
  Emit(OP_ABORT, {S("stop")});
  EXPECT_EQ(Run(), CODE_ABORT);
  EXPECT_EQ(Var(0) + Var(1) + Var(2), "");
}

TEST_F(ScriptRun, CallsNestUpToTheBound) {
  // Each level counts itself in variable 0 and calls the next one until
  // the count reaches the limit in variable 1.
  int done = script_.NewLabel();
  Emit(OP_INT_OP, {0, S("$0"), N(1), 0});
  Emit(OP_INT_COMPARE, {S("$0"), S("$1"), Arg::Target(done), 0, Arg::Target(done)});
  Emit(OP_CALL, {1});
  script_.Bind(done);
  Emit(OP_RETURN);
  const struct {
    int limit;
    int32_t result;
    const char* levels;
  } cases[] = {
      {1, 0, "1"},
      {kMaxCodeNesting, 0, "512"},
      {kMaxCodeNesting + 1, CODE_ABORT, "512"},
      {100000, CODE_ABORT, "512"},
  };
  for (const auto& c : cases) {
    ResetState();
    SetVar(1, std::to_string(c.limit));
    EXPECT_EQ(Run(), c.result) << c.limit;
    EXPECT_EQ(Var(0), c.levels) << c.limit;
  }
  // The levels are given back: a run after the abort starts at depth 1.
  ResetState();
  SetVar(1, "3");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(0), "3");
}

// The runner with a progress bar: the positions it sends.
class Progress : public ScriptRun {
 protected:
  void SetUp() override {
    ScriptRun::SetUp();
    positions_.clear();
    System.setProgress = [](void* bar, int32_t position) {
      EXPECT_EQ(bar, &Bar);
      positions_.push_back(position);
    };
  }
  // Counts variable 0 up to 2 through a backward jump: instruction 0, 1,
  // back to 0, 1, then forward to the OP_RETURN at 3.
  void WriteLoop() {
    Emit(OP_INT_OP, {0, S("$0"), N(1), 0});
    Emit(OP_INT_COMPARE, {S("$0"), N(2), 4, 1, 4});
    Emit(OP_ASSIGN_STRING, {1, S("skipped")});
    Emit(OP_RETURN);
  }

  static int Bar;
  static std::vector<int32_t> positions_;
};
int Progress::Bar;
std::vector<int32_t> Progress::positions_;

TEST_F(Progress, FollowsEveryStepBackwardsToo) {
  WriteLoop();
  InstallProgressTotal = 10;
  EXPECT_EQ(Run(0, &Bar), 0);
  // Steps +1, -1, +1, +2.
  EXPECT_EQ(positions_, (std::vector<int32_t>{3000, 0, 3000, 9000}));
  EXPECT_EQ(InstallProgressDone, 3);
}

TEST_F(Progress, StartsFromTheCounterAndRounds) {
  WriteLoop();
  InstallProgressTotal = 7;
  InstallProgressDone = 2;
  EXPECT_EQ(Run(0, &Bar), 0);
  // 3/7, 2/7, 3/7, 5/7 of 30000.
  EXPECT_EQ(positions_, (std::vector<int32_t>{12857, 8571, 12857, 21429}));
}

TEST_F(Progress, TotalZeroSendsMinusOne) {
  WriteLoop();
  EXPECT_EQ(Run(0, &Bar), 0);
  EXPECT_EQ(positions_, (std::vector<int32_t>(4, -1)));
}

TEST_F(Progress, NothingWithoutABarOrInNestedCalls) {
  int function = script_.NewLabel();
  Emit(OP_CALL, {Arg::Target(function)});
  Emit(OP_RETURN);
  script_.Bind(function);
  Emit(OP_ASSIGN_STRING, {0, S("called")});
  Emit(OP_RETURN);
  InstallProgressTotal = 10;
  EXPECT_EQ(Run(0, nullptr), 0);
  EXPECT_TRUE(positions_.empty());
  EXPECT_EQ(Run(0, &Bar), 0);
  EXPECT_EQ(Var(0), "called");
  EXPECT_EQ(positions_, (std::vector<int32_t>{3000}));  // the call is one step
}

}  // namespace
}  // namespace kiln
