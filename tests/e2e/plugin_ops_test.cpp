// Plug-in calls in silent installers: the test plug-in of tests/plugins
// (its build for the architecture under test) is stored as a record, extracted into $PLUGINSDIR by
// the script and called from there. The script checks what the calls did
// and ends with exit code kPassed; the plug-in's log file shows, after the
// process has ended, which callbacks ran and how the DLLs were unloaded.
#include <gtest/gtest.h>

#include "tests/e2e/files_support.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

Bytes TestPlugin() {
  fs::path dll = TestPluginDir() / "kiln_test_plugin.dll";
  if (!fs::exists(dll))
    ADD_FAILURE() << "build the windows-" << TestArch() << " preset first: " << dll;
  return fs::exists(dll) ? ReadFileBytes(dll) : Bytes{};
}

// Makes $PLUGINSDIR ($EXEDIR\plugins) and extracts the plug-in (record 0)
// into it under each of `names`.
std::string ExtractPlugins(std::initializer_list<const char*> names) {
  std::string code =
      "  assign_string $PLUGINSDIR \"$EXEDIR\\plugins\"\n"
      "  create_dir $PLUGINSDIR 0\n";
  for (const char* name : names)
    code += std::string("  extract_file 0 \"$PLUGINSDIR\\") + name + "\" 0 -1 -1\n";
  return code + Errors(0, 90);
}

std::string Text(const fs::path& path) { return fs::exists(path) ? FileText(path) : "<missing>"; }

// A plug-in function writes a variable, pushes its answer and raises the
// error counter; code it runs through the services record changes the
// script's state; direct calls count a non-zero result and a missing DLL
// as errors. Nothing registered, so nothing is left loaded and the
// plug-ins directory goes at exit.
TEST(PluginE2e, PluginsReachTheScriptStateAndItsCode) {
  fs::path dir = ScratchDir("plugin-calls");
  std::vector<Bytes> records = {TestPlugin()};
  ASSERT_FALSE(records[0].empty());
  std::string code =
      "  jump start\n"
      "sub:\n"  // code index 1
      "  assign_string $6 \"ran\"\n"
      "  return\n"
      "start:\n" +
      ExtractPlugins({"test.dll"}) + R"(
  stack "value"
  stack "7"
  call_dll "$PLUGINSDIR\test.dll" "SetVariable" "" 0 0
  stack $8 1
)" + Errors(1, 1) +
      Check("$7", "value", 2) + Check("$8", "set 7", 3) + R"(
  stack "1"
  call_dll "$PLUGINSDIR\test.dll" "RunCode" "" 0 0
  stack $9 1
)" + Check("$6", "ran", 4) +
      Check("$9", "0", 5) +
      R"(
  call_dll "$PLUGINSDIR\test.dll" "ReturnOne" "calling " 0 0
)" + Errors(1, 6) +
      R"(
  call_dll "$PLUGINSDIR\test.dll" "ReturnZero" "calling " 0 0
)" + Errors(0, 7) +
      R"(
  call_dll "$PLUGINSDIR\missing.dll" "Counter" "" 0 0
)" + Errors(1, 8) +
      Report(kPassed) + "  return\n";
  RunResult result = RunSilently(WriteFilesInstaller(dir / "setup.exe", code, records));
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, kPassed);
  EXPECT_FALSE(fs::exists(dir / "plugins"));
}

// Two copies register (the second registration of a.dll changes nothing)
// and stay loaded across calls. At exit each hears reason 0, the newest
// first, and is then freed by FreeLibrary ("free", not "exit": the
// process was still running); a silent run sends no reason 1. The DLLs
// are gone before the plug-ins directory is removed.
TEST(PluginE2e, RegisteredPluginsAreNotifiedAndFreedAtExit) {
  fs::path dir = ScratchDir("plugin-register");
  std::vector<Bytes> records = {TestPlugin()};
  ASSERT_FALSE(records[0].empty());
  std::string code = ExtractPlugins({"a.dll", "b.dll"}) + R"(
  stack "$EXEDIR\plugins.log"
  call_dll "$PLUGINSDIR\a.dll" "Register" "" 0 0
  stack $5 1
  stack "$EXEDIR\plugins.log"
  call_dll "$PLUGINSDIR\b.dll" "Register" "" 0 0
  stack $6 1
  stack "$EXEDIR\plugins.log"
  call_dll "$PLUGINSDIR\a.dll" "Register" "" 0 1
  stack $7 1
  call_dll "$PLUGINSDIR\a.dll" "Counter" "" 0 0
  call_dll "$PLUGINSDIR\a.dll" "Counter" "" 0 1
  stack $8 1
  stack $9 1
)" + Check("$5", "0", 1) +
                     Check("$6", "0", 2) + Check("$7", "1", 3) + Check("$8", "2", 4) +
                     Check("$9", "1", 5) + Errors(0, 6) + Report(kPassed) + "  return\n";
  RunResult result = RunSilently(WriteFilesInstaller(dir / "setup.exe", code, records));
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, kPassed);
  EXPECT_EQ(Text(dir / "plugins.log"), "notify 0 b.dll\nnotify 0 a.dll\nfree b.dll\nfree a.dll\n");
  EXPECT_FALSE(fs::exists(dir / "plugins"));
}

// A plug-in whose own DLL lies beside it loads although the installer
// limits the default DLL search to the system directory: the plug-in's
// folder is searched for what it imports.
TEST(PluginE2e, PluginsFindTheDllsBesideThem) {
  fs::path dir = ScratchDir("plugin-dependency");
  const fs::path built = TestPluginDir();
  ASSERT_TRUE(fs::exists(built / "kiln_test_dependent.dll")) << built;
  std::vector<Bytes> records = {ReadFileBytes(built / "kiln_test_dependent.dll"),
                                ReadFileBytes(built / "kiln_test_dependency.dll")};
  std::string code =
      "  assign_string $PLUGINSDIR \"$EXEDIR\\plugins\"\n"
      "  create_dir $PLUGINSDIR 0\n"
      "  extract_file 0 \"$PLUGINSDIR\\dependent.dll\" " +
      Position(records, 0) +
      " -1 -1\n"
      "  extract_file 0 \"$PLUGINSDIR\\kiln_test_dependency.dll\" " +
      Position(records, 1) + " -1 -1\n" + Errors(0, 1) +
      "  call_dll \"$PLUGINSDIR\\dependent.dll\" \"CallDependency\" \"calling \" 0 0\n" +
      Errors(0, 2) + Report(kPassed) + "  return\n";
  RunResult result = RunSilently(WriteFilesInstaller(dir / "setup.exe", code, records));
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, kPassed);
  EXPECT_FALSE(fs::exists(dir / "plugins"));
}

}  // namespace
}  // namespace kiln::e2e
