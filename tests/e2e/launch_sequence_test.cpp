// The launch sequence of a silent installer: the callbacks in their order,
// the install run over the selected sections, and the exit code.
#include <gtest/gtest.h>

#include "tests/e2e/launch_support.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

RunResult RunSilent(const std::string& name, const LaunchScript& script) {
  fs::path dir = ScratchDir(name);
  return RunWindowsProgram(WriteLaunchInstaller(dir / "setup.exe", script));
}

// Every piece of code appends its letter to $0; the success callback
// checks the trace.
TEST(LaunchSequence, CallbacksAndSelectedSectionsRunInOrder) {
  LaunchScript script;
  script.code = R"(
init:
  assign_string $0 "${0}i"
  return
first:
  assign_string $0 "${0}1"
  return
skipped:
  assign_string $0 "${0}-"
  return
third:
  assign_string $0 "${0}3"
  return
failure:
  set_flag exitCode 9
  return
success:
  assign_string $0 "${0}s"
)" + Check("$0", "i13s", 11) +
                Report(10) + "  return\n";
  script.callbacks = {{CB_INIT, "init"}, {CB_SUCCESS, "success"}, {CB_FAILURE, "failure"}};
  script.sections = {{"first", SF_SELECTED}, {"skipped", 0}, {"third", SF_SELECTED}};
  RunResult result = RunSilent("launch-order", script);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 10);
}

TEST(LaunchSequence, AnAbortingInitialisationEndsWithTwoAndRunsNothingElse) {
  LaunchScript script;
  script.code = R"(
init:
  abort ""
section:
  set_flag exitCode 5
  return
success:
  set_flag exitCode 6
  return
failure:
  set_flag exitCode 7
  return
)";
  script.callbacks = {{CB_INIT, "init"}, {CB_SUCCESS, "success"}, {CB_FAILURE, "failure"}};
  script.sections = {{"section", SF_SELECTED}};
  EXPECT_EQ(RunSilent("launch-init-abort", script).exitCode, 2);
}

// The second section aborts: the third never runs, aborted is 1 and the
// failure callback sees what ran.
TEST(LaunchSequence, TheInstallRunStopsAtTheAbortingSection) {
  LaunchScript script;
  script.code = R"(
first:
  assign_string $0 "a"
  return
second:
  abort ""
third:
  assign_string $0 "${0}c"
  return
success:
  set_flag exitCode 30
  return
failure:
  get_flag $1 aborted
)" + Check("$0", "a", 21) +
                Check("$1", "1", 22) + Report(20) + "  return\n";
  script.callbacks = {{CB_SUCCESS, "success"}, {CB_FAILURE, "failure"}};
  script.sections = {{"first", SF_SELECTED}, {"second", SF_SELECTED}, {"third", SF_SELECTED}};
  EXPECT_EQ(RunSilent("launch-run-abort", script).exitCode, 20);

  // Without an exit code of the script's, the failed run ends with 2.
  script.code = "first:\n  return\nsecond:\n  abort \"\"\nthird:\n  return\nsuccess:\n" +
                Report(30) + "  return\nfailure:\n  return\n";
  EXPECT_EQ(RunSilent("launch-run-abort-plain", script).exitCode, 2);
}

TEST(LaunchSequence, AQuitBeforeTheFailedRunSkipsTheFailureCallback) {
  LaunchScript script;
  script.code = R"(
section:
  quit
failure:
  set_flag exitCode 7
  return
)";
  script.callbacks = {{CB_FAILURE, "failure"}};
  script.sections = {{"section", SF_SELECTED}};
  EXPECT_EQ(RunSilent("launch-quit", script).exitCode, 2);
}

// exitCode set by the script wins over the launch result, both ways.
TEST(LaunchSequence, TheScriptsExitCodeOverridesTheResult) {
  LaunchScript failed;
  failed.code = "section:\n  abort \"\"\nfailure:\n" + Report(0) + "  return\n";
  failed.callbacks = {{CB_FAILURE, "failure"}};
  failed.sections = {{"section", SF_SELECTED}};
  EXPECT_EQ(RunSilent("launch-exit-failed", failed).exitCode, 0);

  LaunchScript succeeded;
  succeeded.code = "section:\n" + Report(42) + "  return\n";
  succeeded.sections = {{"section", SF_SELECTED}};
  EXPECT_EQ(RunSilent("launch-exit-success", succeeded).exitCode, 42);

  LaunchScript empty;  // no sections, no callbacks: success
  empty.code = "  return\n";
  EXPECT_EQ(RunSilent("launch-exit-empty", empty).exitCode, 0);
}

// The flag words that the launch sets before the initialisation callback.
TEST(LaunchSequence, SetsAutoCloseAndTheVersionWord) {
  LaunchScript script;
  script.code = "init:\n  get_flag $1 autoClose\n  get_flag $2 versionWord\n" +
                Check("$1", "32", 51) + Check("$2", "65536", 52) + Report(50) + "  abort \"\"\n";
  script.callbacks = {{CB_INIT, "init"}};
  script.adjust = [](builder::ScriptBuilder& b) { b.Header().flags |= HF_AUTO_CLOSE; };
  EXPECT_EQ(RunSilent("launch-flags", script).exitCode, 50);
}

}  // namespace
}  // namespace kiln::e2e
