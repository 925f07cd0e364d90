// Sections seen from the script during a silent launch: their names follow
// the language chosen after the initialisation callback, and code of one
// section can select a later one for the same run.
#include <gtest/gtest.h>

#include "tests/e2e/launch_support.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

TEST(LaunchSections, NamesFollowTheLanguageAndTheRunFollowsTheSelection) {
  LaunchScript script;
  script.code = R"(
init:
  assign_string $LANGUAGE "1031"
  return
first:
  section_set 1 $1 0
  section_set 2 1 -3
)" + Check("$1", "Programm", 11) +
                R"(  return
later:
  assign_string $0 "later"
  return
success:
)" + Check("$0", "later", 12) +
                "  set_flag exitCode 10\n  return\n";
  script.callbacks = {{CB_INIT, "init"}, {CB_SUCCESS, "success"}};
  // Section 1 is named by language string 1.
  script.sections = {{"first", SF_SELECTED}, {"", 0, -2}, {"later", 0}};
  script.adjust = [](builder::ScriptBuilder& b) {
    b.AddLanguage({1033, 0, 0, {"Setup", "Program"}});
    b.AddLanguage({1031, 0, 0, {"Installation", "Programm"}});
  };
  fs::path dir = ScratchDir("launch-sections");
  fs::path exe = WriteLaunchInstaller(dir / "setup.exe", script);
  EXPECT_EQ(RunWindowsProgram(exe).exitCode, 10);
}

}  // namespace
}  // namespace kiln::e2e
