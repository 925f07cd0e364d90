// The uninstaller's road under wine64, built from descriptions as a user
// writes them: an installer installs files and a registry value and writes
// its uninstaller; the uninstaller, started by hand, copies itself into
// "~kvu.tmp" below the temporary folder, starts the copy on the
// installation directory and exits; the copy removes what was installed
// and reports what it saw. A file that has the copy folder's name is
// left alone: the copy goes into a folder of another name.
#include <gtest/gtest.h>

#include <fstream>

#include "builder/project.h"
#include "tests/e2e/files_support.h"
#include "tests/e2e/wine_registry.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "HKCU\\Software\\KilnTests\\road";

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

RunOptions WithTemp(const fs::path& temp, std::vector<std::string> arguments) {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.windowsEnvironment = {{"TEMP", WindowsPath(temp)}, {"TMP", WindowsPath(temp)}};
  return options;
}

TEST(UninstallerRoad, CopyRemovesWhatTheInstallerInstalled) {
  fs::path dir = ScratchDir("uninstaller-road");
  const fs::path app = dir / "app";
  const fs::path temp = dir / "temp";
  const fs::path copies = temp / "~kvu.tmp";
  // A copy left by an earlier run goes even though the first name is free.
  MakeFile(copies / "Un_C.exe", "stale");
  DeleteKey(kKey);
  PendingRenames pending;

  WriteText(dir / "setup.toml", R"(
code = '''
main:
  create_dir "$INSTDIR\data" 1
  extract_file 0 "$INSTDIR\app.txt" app
  extract_file 0 "$INSTDIR\data\settings.ini" settings
  write_reg HKCU "Software\KilnTests\road" "InstallDir" "$INSTDIR" 1 1
  write_uninstaller "$INSTDIR\uninstall.exe" uninstaller uninstaller ""
  return
'''
[installer]
silent = true
default_install_dir = ')" + WindowsPath(app) +
                                    R"('

[[section]]
flags = ["selected"]
code = "main"

[[record]]
name = "app"
text = "the application"

[[record]]
name = "settings"
text = "[options]\r\n"

[[record]]
name = "uninstaller"
uninstaller = "uninstall.toml"
)");
  WriteText(dir / "uninstall.toml", R"(
code = '''
main:
  delete_file "$INSTDIR\app.txt" 0
  delete_file "$INSTDIR\data\settings.ini" 0
  remove_dir "$INSTDIR\data" 1
  delete_reg 0 HKCU "Software\KilnTests\road" "" 1
  delete_file "$INSTDIR\uninstall.exe" 0
  remove_dir "$INSTDIR" 1
  get_flag $5 errorCount
  file_open $19 0x40000000 2 ")" + WindowsPath(dir / "report.txt") +
                                        R"("
  file_write $19 "$INSTDIR|$OUTDIR|$EXEDIR|$EXEFILE|$CMDLINE|$5|" 0
  file_close $19
  return
'''
[[section]]
flags = ["selected"]
code = "main"
)");
  WriteInstaller(dir / "setup.exe",
                 builder::LoadProject((dir / "setup.toml").string(), &TestStub()));

  RunResult install = RunWindowsProgram(dir / "setup.exe", WithTemp(temp, {}));
  ASSERT_FALSE(install.timedOut);
  ASSERT_EQ(install.exitCode, 0);
  ASSERT_EQ(FileText(app / "app.txt"), "the application");
  ASSERT_TRUE(fs::exists(app / "data" / "settings.ini"));
  ASSERT_EQ(RegValue(kKey, "InstallDir"), "REG_SZ " + WindowsPath(app));
  ASSERT_TRUE(fs::exists(app / "uninstall.exe"));

  // The first instance only starts the copy and ends with 0.
  RunResult first = RunWindowsProgram(app / "uninstall.exe", WithTemp(temp, {"/S"}));
  ASSERT_FALSE(first.timedOut);
  EXPECT_EQ(first.exitCode, 0);
  // wine starts the program unquoted, so its arguments begin after the
  // blank and the copy's command line has none before them.
  const std::string copy = WindowsPath(copies / "Un_A.exe");
  EXPECT_EQ(WaitForText(dir / "report.txt", '|', 60), WindowsPath(app) + "|" + WindowsPath(app) +
                                                          "|" + WindowsPath(copies) +
                                                          "|Un_A.exe|\"" + copy + "\"/S|0|");

  EXPECT_FALSE(fs::exists(app)) << "the installation directory is left";
  EXPECT_FALSE(KeyExists(kKey));
  EXPECT_TRUE(fs::exists(copies / "Un_A.exe")) << "a running copy cannot delete itself";
  EXPECT_FALSE(fs::exists(copies / "Un_C.exe"));
  EXPECT_FALSE(fs::exists(copies / "Un_B.exe"));
  // The copy and its folder go at the next reboot.
  const std::string scheduled = PendingRenames::Scheduled();
  EXPECT_NE(scheduled.find("~kvu.tmp\\Un_A.exe"), std::string::npos) << scheduled;
  EXPECT_NE(scheduled.find(WindowsPath(copies).substr(2)), std::string::npos) << scheduled;

  // The copy refuses to run without a valid " _?=" directory.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"/S"}, {"/S", "_?=relative\\dir"}}) {
    RunResult byHand = RunWindowsProgram(copies / "Un_A.exe", WithTemp(temp, arguments));
    ASSERT_FALSE(byHand.timedOut);
    EXPECT_EQ(byHand.exitCode, 2) << arguments.back();
  }
}

TEST(UninstallerRoad, AFileWithTheCopyFoldersNameIsLeftAlone) {
  const fs::path dir = ScratchDir("uninstaller-road-taken");
  const fs::path app = dir / "app";
  const fs::path temp = dir / "temp";
  fs::create_directories(temp);
  WriteText(temp / "~kvu.tmp", "someone else's");
  MakeFile(dir / "app" / "app.txt", "the application");
  BuildUserProduct(dir, "Kiln Road Taken " + TestArch());
  PendingRenames pending;
  RunResult install =
      RunWindowsProgram(dir / "setup.exe", WithTemp(temp, {"/S", "/D=" + WindowsPath(app)}));
  ASSERT_FALSE(install.timedOut);
  ASSERT_EQ(install.exitCode, 0);
  ASSERT_EQ(FileText(app / "app.txt"), "the application");

  RunResult first = RunWindowsProgram(app / "uninstall.exe", WithTemp(temp, {"/S"}));
  ASSERT_FALSE(first.timedOut);
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_TRUE(WaitGone(app)) << "the copy did not uninstall";
  EXPECT_EQ(FileText(temp / "~kvu.tmp"), "someone else's");
  EXPECT_TRUE(fs::exists(temp / "~kvu1.tmp" / "Un_A.exe"));
}

}  // namespace
}  // namespace kiln::e2e
