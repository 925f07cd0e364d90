// Processes, the shell and the reboot request under Windows: silent
// installers whose section runs programs and checks what the instructions
// report, ending with exit code 10 when every check held. Programs started
// through the shell leave files the test waits for.
#include <gtest/gtest.h>

#include "tests/e2e/launch_support.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

// The line a started program writes into a file.
std::string WaitForLine(const fs::path& path) { return WaitForText(path, '\n', 20); }

// Waiting: the exit code goes into the variable, or with no variable a
// non-zero code counts as an error; a program that cannot start is one.
TEST(ProcessE2e, ExecWaitsAndReportsTheExitCode) {
  fs::path dir = ScratchDir("process-exec-wait");
  ExpectCompleted(RunSection(dir, R"(
  exec "cmd /c exit 7" $5 1
  get_flag $6 errorCount
  exec "cmd /c exit 3" none 1
  get_flag $7 errorCount
  exec "cmd /c exit 0" none 1
  get_flag $8 errorCount
  assign_string $9 "kept"
  exec "$"$EXEDIR\missing.exe$"" $9 1
  get_flag $10 errorCount
  set_flag errorCount 0
)" + Check("$5", "7", 1) + Check("$6", "0", 2) +
                                      Check("$7", "1", 3) + Check("$8", "1", 4) +
                                      Check("$9", "kept", 5) + Check("$10", "2", 6)));
}

// Without waiting the program still runs, the variable keeps its text and
// an exit code is never looked at.
TEST(ProcessE2e, ExecWithoutWaitingLeavesTheVariable) {
  fs::path dir = ScratchDir("process-exec-nowait");
  ExpectCompleted(RunSection(dir, R"(
  assign_string $5 "kept"
  exec "cmd /c exit 3" $5 0
  exec "cmd /c exit 4" none 0
  exec "cmd /c echo started> $"$EXEDIR\started.txt$"" none 0
  get_flag $6 errorCount
)" + Check("$5", "kept", 1) + Check("$6", "0", 2)));
  EXPECT_EQ(WaitForLine(dir / "started.txt"), "started\r\n");
}

// The shell runs programs with and without a verb in the output
// directory; a missing document counts as an error.
TEST(ProcessE2e, ShellExecuteRunsInTheOutputDirAndFailsOnMissingFiles) {
  fs::path dir = ScratchDir("process-shell");
  ExpectCompleted(RunSection(dir, R"(
  create_dir "$EXEDIR\work" 1
  shell_execute "" "cmd" "/c cd> cwd.txt" 0 0 "cmd"
  get_flag $5 errorCount
  shell_execute "open" "cmd.exe" "/c echo verb> $"$EXEDIR\verb.txt$"" 0 0 ""
  get_flag $6 errorCount
  shell_execute "" "$EXEDIR\missing.txt" "" 1 0 "missing"
  get_flag $7 errorCount
  set_flag errorCount 0
)" + Check("$5", "0", 1) + Check("$6", "0", 2) +
                                      Check("$7", "1", 3)));
  EXPECT_EQ(WaitForLine(dir / "work" / "cwd.txt"), WindowsPath(dir / "work") + "\r\n");
  EXPECT_EQ(WaitForLine(dir / "verb.txt"), "verb\r\n");
}

// A guarded reboot only raises rebootAtExit, once per instruction, and
// the bare assembler form carries the guard. The flag is put back to 0
// before anything can end the run: a reboot at exit would end the wine
// session.
TEST(ProcessE2e, GuardedRebootRaisesTheFlag) {
  fs::path dir = ScratchDir("process-reboot");
  ExpectCompleted(RunSection(dir, R"(
  reboot
  get_flag $5 rebootAtExit
  reboot 0x4E4C494B
  get_flag $6 rebootAtExit
  set_flag rebootAtExit 0
  get_flag $7 errorCount
)" + Check("$5", "1", 1) + Check("$6", "2", 2) +
                                      Check("$7", "0", 3)));
}

// Any other value means a damaged script: the run stops with no box in a
// silent run (the timeout would catch one) and nothing after it runs.
TEST(ProcessE2e, UnguardedRebootStopsTheSilentRun) {
  fs::path dir = ScratchDir("process-reboot-damaged");
  RunResult result = RunSection(dir, R"(
  reboot 5
  get_flag $5 rebootAtExit
  set_flag rebootAtExit 0
  set_flag exitCode 20
  return
)");
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 2);
}

}  // namespace
}  // namespace kiln::e2e
