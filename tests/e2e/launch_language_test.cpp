// The language of the user interface: chosen from the user's language
// before the initialisation callback, and again from whatever that
// callback wrote to VAR_LANGUAGE.
#include <gtest/gtest.h>

#include "tests/e2e/launch_support.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

// Language string 0 names the table, string 1 is the caption.
void AddTables(builder::ScriptBuilder& b, const std::vector<uint16_t>& ids) {
  for (uint16_t id : ids) {
    std::string n = std::to_string(id);
    b.AddLanguage({id, 0, 0, {"table " + n, "caption " + n}});
  }
}

RunResult RunChinese(const std::string& name, const LaunchScript& script) {
  fs::path dir = ScratchDir(name);
  RunOptions options;
  options.chineseLocale = true;  // GetUserDefaultUILanguage gives 2052
  return RunWindowsProgram(WriteLaunchInstaller(dir / "setup.exe", script), options);
}

TEST(LaunchLanguage, TheUsersLanguageChoosesTheTable) {
  LaunchScript script;
  script.code = "init:\n" + Check("$LANGUAGE", "2052", 11) + Check("$(L:0)", "table 2052", 12) +
                Report(kPassed) + "  abort \"\"\n";
  script.callbacks = {{CB_INIT, "init"}};
  script.adjust = [](builder::ScriptBuilder& b) { AddTables(b, {1033, 2052, 1031}); };
  EXPECT_EQ(RunChinese("launch-language-user", script).exitCode, kPassed);

  // Only the primary language (4, Chinese) fits.
  script.code = "init:\n" + Check("$LANGUAGE", "4100", 11) + Check("$(L:0)", "table 4100", 12) +
                Report(kPassed) + "  abort \"\"\n";
  script.adjust = [](builder::ScriptBuilder& b) { AddTables(b, {1033, 4100, 1031}); };
  EXPECT_EQ(RunChinese("launch-language-primary", script).exitCode, kPassed);
}

TEST(LaunchLanguage, TheInitialisationCallbackChangesTheLanguage) {
  LaunchScript script;
  script.code = "init:\n" + Check("$(L:0)", "table 2052", 11) +
                "  assign_string $LANGUAGE \"1031\"\n  return\nsection:\n" +
                Check("$(L:0)", "table 1031", 21) + Check("$LANGUAGE", "1031", 22) +
                "  return\nsuccess:\n" + Report(kPassed) + "  return\n";
  script.callbacks = {{CB_INIT, "init"}, {CB_SUCCESS, "success"}};
  script.sections = {{"section", SF_SELECTED}};
  script.adjust = [](builder::ScriptBuilder& b) { AddTables(b, {1033, 2052, 1031}); };
  EXPECT_EQ(RunChinese("launch-language-init", script).exitCode, kPassed);

  // A language no table has: the last table, and VAR_LANGUAGE names it.
  script.code = "init:\n  assign_string $LANGUAGE \"0x0419\"\n  return\nsection:\n" +
                Check("$(L:0)", "table 1031", 21) + Check("$LANGUAGE", "1031", 22) +
                "  return\nsuccess:\n" + Report(kPassed) + "  return\n";
  EXPECT_EQ(RunChinese("launch-language-fallback", script).exitCode, kPassed);
}

}  // namespace
}  // namespace kiln::e2e
