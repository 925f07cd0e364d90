// The test driver against driver_target, a program in the wizard's shape
// (tests/driver/driver_target.c says what it shows and does).
#include <gtest/gtest.h>

#include <signal.h>

#include "tests/e2e/e2e_support.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Opens a command list by waiting for the target's frame. Each RunDriver call starts a new driver
// process that has no window chosen yet, so the wait is repeated in every run that works on the
// frame.
const char kFrame[] = "wait-frame 60000";

// Tests here may leave the target running: the inherited TearDown ends whatever pid_ still names.
class Driver : public WindowedTest {
 protected:
  // Keeps the process in pid_ for TargetExitCode and TearDown. The 180 seconds cover the target's
  // whole life, across all driver runs of a test, not a single run.
  void StartTarget(std::vector<std::string> arguments = {}) {
    RunOptions options;
    options.arguments = std::move(arguments);
    options.timeoutSeconds = 180;
    pid_ = StartWindowsProgram(DriverPath().parent_path() / "driver_target.exe", options);
  }

  // Waits for the target to end; its exit code.
  int TargetExitCode() {
    // WaitProgram sets pid_ back to -1, so TearDown does not signal a process that has already
    // been waited for. Call this once for each StartTarget.
    RunResult result = WaitProgram();
    EXPECT_FALSE(result.timedOut);
    return result.exitCode;
  }
};

TEST_F(Driver, ReadsTheFrameAndItsPage) {
  StartTarget();
  DriverRun run = RunDriver({kFrame, "title", "text 1", "text page:1006", "state 1", "state 3",
                             "state 1018", "state page:1034", "list page:1016",
                             "progress page:1004", "find-child msctls_progress32"});
  ASSERT_EQ(run.exitCode, 0) << testing::PrintToString(run.lines);
  // The ten commands after the wait give twelve lines: the wait prints nothing, and "list" prints
  // one line for each of its three items. The last line, 1004, is the id of the same progress bar
  // that "progress" reads.
  EXPECT_EQ(run.lines,
            (Lines{"Kiln Driver Target", "&Next >", "Ready to install", "enabled visible focused",
                   "enabled visible", "enabled hidden", "enabled visible unchecked", "item: alpha",
                   "item: beta two", "item: gamma, three", "75 20 180", "1004"}));
}

TEST_F(Driver, ClicksChangeTextsAndStates) {
  StartTarget();
  // A wait follows each click, so the closing reads do not depend on how fast the target reacts.
  // Clicks and waits print nothing, which leaves two lines for the two "state" commands.
  DriverRun run = RunDriver({kFrame, "click page:1034", "wait-state page:1034 checked 10000",
                             "click 1", "wait-text page:1006 Installing 10000",
                             "wait-state 3 disabled 10000", "state 3", "state page:1034"});
  ASSERT_EQ(run.exitCode, 0) << testing::PrintToString(run.lines);
  EXPECT_EQ(run.lines, (Lines{"disabled visible", "enabled visible checked"}));

  // A person cannot click a disabled button: the driver refuses and stops.
  run = RunDriver({kFrame, "click 3", "title"});
  EXPECT_EQ(run.exitCode, 1);
  // A single line also shows that "title", queued after the refused click, did not run.
  EXPECT_EQ(run.lines, (Lines{"error: click 3: the control is disabled"}));
  EXPECT_EQ(RunDriver({kFrame, "text page:1006"}).lines, (Lines{"Installing"}));
}

TEST_F(Driver, FailedWaitsStopTheRunWithExitCodeOne) {
  StartTarget();
  struct Case {
    std::string command;
    std::string error;
  };
  // The 300 ms limits are meant to run out. An error repeats its command as the driver received
  // it: the quotes around No Such Window are gone there because RunDriver strips them while
  // splitting words.
  const Case cases[] = {
      {"wait-text page:1006 Installing 300",
       "error: wait-text page:1006 Installing 300: timed out after 300 ms; the text is \"Ready "
       "to install\""},
      // "checked" is a word of its own, not the end of "unchecked".
      {"wait-state page:1034 checked 300",
       "error: wait-state page:1034 checked 300: timed out after 300 ms; the state is \"enabled "
       "visible unchecked\""},
      {"wait-gone 300", "error: wait-gone 300: the window is still there after 300 ms"},
      {"text page:1999", "error: text page:1999: no such control"},
      {"list page:1004",
       "error: list page:1004: the control is a msctls_progress32, not a "
       "SysListView32"},
      {"wait-window \"No Such Window\" 300",
       "error: wait-window No Such Window 300: no window titled \"No Such Window\" after 300 ms"},
  };
  for (const Case& c : cases) {
    // "title" shows that output from before the failure is kept; "text 1" would add a further line
    // if the run went on after it.
    DriverRun run = RunDriver({kFrame, "title", c.command, "text 1"});
    EXPECT_EQ(run.exitCode, 1) << c.command;
    EXPECT_EQ(run.lines, (Lines{"Kiln Driver Target", c.error})) << c.command;
  }
}

TEST_F(Driver, BadUsageRunsNothingAndExitsTwo) {
  StartTarget();
  // Each list holds a valid Cancel click before the fault: had it run, the
  // target would be gone.
  const std::vector<std::string> lists[] = {
      {kFrame, "click 2", "no-such-command"}, {kFrame, "click 2", "wait-text page:1006 Ready"},
      {kFrame, "click 2", "sleep soon"},      {kFrame, "click 2", "click next"},
      {kFrame, "click 2", "title ; ; title"}, {"click 2"},  // no target window yet
  };
  for (const auto& list : lists) {
    DriverRun run = RunDriver(list);
    EXPECT_EQ(run.exitCode, 2) << testing::PrintToString(list);
    // Must stop the test on a mismatch, since the next check reads lines[0].
    ASSERT_EQ(run.lines.size(), 1u) << testing::PrintToString(list);
    EXPECT_EQ(run.lines[0].rfind("error: ", 0), 0u) << run.lines[0];
  }
  // One target served all the runs above, so a title that can still be read shows that no Cancel
  // click got through.
  EXPECT_EQ(RunDriver({kFrame, "title"}).lines, (Lines{"Kiln Driver Target"}));
}

TEST_F(Driver, CopiedTextIsReadFromTheClipboard) {
  StartTarget();
  // The doubled backslashes send the driver a literal \r\n, and it prints the clipboard in the
  // same escaped form. A text of several lines therefore stays one element of run.lines.
  DriverRun run = RunDriver({kFrame, "click page:1035",
                             "wait-clipboard \"alpha\\r\\nbeta two\\r\\ngamma, three\\r\\n\" 10000",
                             "clipboard"});
  ASSERT_EQ(run.exitCode, 0) << testing::PrintToString(run.lines);
  EXPECT_EQ(run.lines, (Lines{"alpha\\r\\nbeta two\\r\\ngamma, three\\r\\n"}));
}

TEST_F(Driver, FindsTheMessageBoxByTitleAndClosesIt) {
  StartTarget({"/box"});
  // Under its message box the frame is disabled, and its thread, inside
  // the box's modal loop, still answers reads; its hidden static is empty.
  DriverRun run = RunDriver({"wait-window \"Kiln Driver Box\" 60000", kFrame, "text page:1006",
                             "wait-text 1018 \"\" 5000", "click 1"});
  // The failure comes from the last command alone: both reads before it succeed, the second
  // against an empty quoted word, which RunDriver passes on as an empty argument.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.lines, (Lines{"Ready to install", "error: click 1: the window is disabled"}));

  // The order matters: the box has to be gone before the frame is chosen again, and the text "Box
  // closed" shows that the frame's thread has left the modal loop before its button is read.
  run =
      RunDriver({"wait-window \"Kiln Driver Box\" 10000", "title", "text 65535", "click 1",
                 "wait-gone 10000", kFrame, "wait-text page:1006 \"Box closed\" 10000", "state 1"});
  ASSERT_EQ(run.exitCode, 0) << testing::PrintToString(run.lines);
  ASSERT_EQ(run.lines.size(), 3u);
  EXPECT_EQ(run.lines[0], "Kiln Driver Box");
  EXPECT_EQ(run.lines[1], "A message over the frame.");
  // Only the start is compared, so the button may or may not have the focus once the box is
  // closed.
  EXPECT_EQ(run.lines[2].rfind("enabled visible", 0), 0u) << run.lines[2];
}

TEST_F(Driver, CancelEndsTheTargetWithItsExitCode) {
  StartTarget();
  DriverRun run = RunDriver({kFrame, "click 2", "wait-gone 20000"});
  EXPECT_EQ(run.exitCode, 0) << testing::PrintToString(run.lines);
  EXPECT_TRUE(run.lines.empty());
  // 7 differs from 124 and 137, which WaitWindowsProgram would take for a timeout.
  EXPECT_EQ(TargetExitCode(), 7);
}

}  // namespace
}  // namespace kiln::e2e
