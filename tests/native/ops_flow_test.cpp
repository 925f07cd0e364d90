// The flow instructions: calls, quitting, aborting, logging and sleeping.
#include "tests/native/detail_capture.h"
#include "tests/native/runner_script.h"

namespace kiln {
namespace {

using builder::Arg;
using test::ScriptRun;

// Records what the instructions ask of the system and of the detail log.
class Flow : public ScriptRun {
 protected:
  void SetUp() override {
    ScriptRun::SetUp();
    Seen() = Record();
    System.quit = [] { ++Seen().quits; };
    System.sleep = [](uint32_t milliseconds) { Seen().sleeps.push_back(milliseconds); };
  }
  struct Record {
    int quits = 0;
    std::vector<uint32_t> sleeps;
    std::vector<std::string> lines;
  };
  static Record& Seen() {
    static Record record;
    return record;
  }
};

TEST_F(Flow, CallRunsTheTargetAndComesBack) {
  int function = script_.NewLabel();
  Emit(OP_CALL, {Arg::Target(function)});
  Emit(OP_CALL, {0});   // runs nothing
  Emit(OP_CALL, {-1});  // target in variable 0
  Emit(OP_CALL, {-2});  // variable 1 holds a negative target: nothing
  Emit(OP_RETURN);
  script_.Bind(function);
  Emit(OP_INT_OP, {5, S("$5"), N(1), 0});
  Emit(OP_RETURN);
  SetVar(0, "6");
  SetVar(1, "-2147483648");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(5), "2");
  EXPECT_EQ(Errors(), 0);
}

TEST_F(Flow, CallOutsideTheCodeAborts) {
  for (int32_t target : {4, 1000, -41}) {  // past the block; no variable 40
    NewScript();
    Emit(OP_CALL, {target});
    Emit(OP_ASSIGN_STRING, {0, S("went on")});
    Emit(OP_RETURN);
    EXPECT_EQ(Run(), CODE_ABORT) << target;
    EXPECT_EQ(Var(0), "") << target;
  }
}

TEST_F(Flow, CalledCodeThatFailsCountsItsErrors) {
  int function = script_.NewLabel();
  Emit(OP_CALL, {Arg::Target(function)});
  Emit(OP_RETURN);
  script_.Bind(function);
  Emit(OP_INT_OP, {0, N(1), N(0), 3});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Errors(), 1);
}

TEST_F(Flow, QuitInCalledCodeAbortsTheCaller) {
  int function = script_.NewLabel();
  Emit(OP_CALL, {Arg::Target(function)});
  Emit(OP_ASSIGN_STRING, {0, S("went on")});
  Emit(OP_RETURN);
  script_.Bind(function);
  Emit(OP_QUIT);
  EXPECT_EQ(Run(), CODE_ABORT);
  EXPECT_EQ(Var(0), "");
  EXPECT_EQ(Seen().quits, 1);
  EXPECT_EQ(Errors(), 0);
}

TEST_F(Flow, AbortAndLogTextGoToTheDetailLog) {
  test::CaptureDetailLines(Seen().lines);
  SetVar(2, "C:\\Kiln");
  Emit(OP_LOG_TEXT, {S("Output folder: $2")});
  Emit(OP_LOG_TEXT, {0});
  Emit(OP_ABORT, {script_.AddString("$(L:17)")});
  Emit(OP_LOG_TEXT, {S("never")});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), CODE_ABORT);
  EXPECT_EQ(Seen().lines,
            (std::vector<std::string>{"Output folder: C:\\Kiln", "",
                                      "Error decompressing data! The installer is damaged."}));
  EXPECT_EQ(Errors(), 0);
}

TEST_F(Flow, AbortWithoutADetailListStillAborts) {
  Emit(OP_LOG_TEXT, {S("nowhere")});
  Emit(OP_ABORT, {S("nowhere either")});
  EXPECT_EQ(Run(), CODE_ABORT);
  EXPECT_TRUE(Seen().lines.empty());
}

TEST_F(Flow, SleepWaitsAtLeastOneMillisecond) {
  SetVar(0, "250");
  Emit(OP_SLEEP, {N(20)});
  Emit(OP_SLEEP, {N(0)});
  Emit(OP_SLEEP, {N(-5)});
  Emit(OP_SLEEP, {0});
  Emit(OP_SLEEP, {S("$0")});
  Emit(OP_SLEEP, {N(INT32_MIN)});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Seen().sleeps, (std::vector<uint32_t>{20, 1, 1, 1, 250, 1}));
}

TEST_F(Flow, JumpGoesToItsTargetWithoutCountingErrors) {
  int skip = script_.NewLabel();
  Emit(OP_JUMP, {Arg::Target(skip)});
  Emit(OP_ASSIGN_STRING, {0, S("skipped")});
  script_.Bind(skip);
  Emit(OP_JUMP, {0});
  Emit(OP_ASSIGN_STRING, {1, S("next")});
  Emit(OP_RETURN);
  RuntimeFlags[RF_ERROR_COUNT] = 4;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(0), "");
  EXPECT_EQ(Var(1), "next");
  EXPECT_EQ(Errors(), 4);
}

}  // namespace
}  // namespace kiln
