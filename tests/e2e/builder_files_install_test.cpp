// An installer made from [[files]] tables, run silently: every file lands
// in its folder with its content and its modification time, and the
// section's own code runs after its files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "builder/project.h"
#include "tests/e2e/files_support.h"
#include "tests/e2e/wine_registry.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

void Put(const fs::path& path, const std::string& text, int64_t seconds) {
  fs::create_directories(path.parent_path());
  WriteFileBytes(path, Bytes(text.begin(), text.end()));
  ASSERT_TRUE(SetModificationTime(path, seconds));
}

// Builds `toml` as dir/setup.exe and runs it; its exit code, -1 when it
// ran out of time.
int BuildAndRun(const fs::path& dir, const std::string& toml) {
  WriteFileBytes(dir / "setup.toml", Bytes(toml.begin(), toml.end()));
  WriteInstaller(dir / "setup.exe",
                 builder::LoadProject((dir / "setup.toml").string(), &TestStub()));
  RunResult run = RunWindowsProgram(dir / "setup.exe");
  return run.timedOut ? -1 : run.exitCode;
}

TEST(BuilderFilesInstall, FilesLandWithTheirTimes) {
  const fs::path dir = ScratchDir("builder-files-install");
  const fs::path target = dir / "target";
  Put(dir / "app/program.txt", "program", 1600000000);
  Put(dir / "app/lib/one.txt", "shared", 1600000100);
  Put(dir / "app/lib/deep/two.txt", "shared", 1600000200);
  const std::string toml =
      "code = '''\nmain:\n  file_open $1 0x40000000 2 \"" + WindowsPath(target / "after.txt") +
      "\"\n  file_close $1\n  return\n'''\n"
      "[installer]\nsilent = true\ndefault_install_dir = '" +
      WindowsPath(target) +
      "'\n"
      "[[files]]\nsource = \"app\"\n"
      "[[section]]\nname = \"Program\"\nflags = [\"selected\"]\ncode = \"main\"\n";
  ASSERT_EQ(BuildAndRun(dir, toml), 0);
  EXPECT_EQ(FileText(target / "program.txt"), "program");
  EXPECT_EQ(FileText(target / "lib/one.txt"), "shared");
  EXPECT_EQ(FileText(target / "lib/deep/two.txt"), "shared");
  EXPECT_EQ(ModificationTime(target / "program.txt"), 1600000000);
  EXPECT_EQ(ModificationTime(target / "lib/deep/two.txt"), 1600000200);
  EXPECT_TRUE(fs::exists(target / "after.txt")) << "the section's code ran after its files";
}

// Shortcuts, registry values of every type and a program run after the
// files, as a silent install leaves them.
TEST(BuilderFilesInstall, ShortcutsRegistryAndRuns) {
  const fs::path dir = ScratchDir("builder-install-tables");
  const fs::path target = dir / "target";
  Put(dir / "app/program.txt", "program", 1600000000);
  const std::string key = "HKCU\\Software\\KilnInstallTables";
  DeleteKey(key);
  const std::string toml =
      "[installer]\nsilent = true\ndefault_install_dir = '" + WindowsPath(target) +
      "'\n"
      "[[files]]\nsource = \"app\"\n"
      "[[shortcut]]\npath = '$INSTDIR\\links\\Program.lnk'\ntarget = '$INSTDIR\\program.txt'\n"
      "[[registry]]\nroot = \"HKCU\"\nkey = 'Software\\KilnInstallTables'\nname = \"Path\"\n"
      "value = '$INSTDIR'\n"
      "[[registry]]\nroot = \"HKCU\"\nkey = 'Software\\KilnInstallTables'\nname = \"Count\"\n"
      "type = \"dword\"\nvalue = 7\n"
      "[[registry]]\nroot = \"HKCU\"\nkey = 'Software\\KilnInstallTables'\nname = \"Blob\"\n"
      "type = \"binary\"\nvalue = \"01 ff\"\n"
      "[[run]]\nprogram = '$SYSDIR\\cmd.exe'\narguments = '/c echo ran>\"$INSTDIR\\ran.txt\"'\n"
      "wait = true\n"
      "[[section]]\nname = \"Program\"\nflags = [\"selected\"]\n";
  ASSERT_EQ(BuildAndRun(dir, toml), 0);
  EXPECT_TRUE(fs::exists(target / "links/Program.lnk"));
  EXPECT_EQ(RegValue(key, "Path"), "REG_SZ " + WindowsPath(target));
  EXPECT_EQ(RegValue(key, "Count"), "REG_DWORD 0x7");
  EXPECT_EQ(RegValue(key, "Blob"), "REG_BINARY 01FF");
  EXPECT_EQ(FileText(target / "ran.txt"), "ran\r\n") << "the program ran, and was waited for";
  DeleteKey(key);
}

// $PROGRAMFILES64 is the 64-bit Program Files folder for the 32-bit
// installer too (read from the 64-bit registry view); $PROGRAMFILES is the
// installer's own.
TEST(BuilderFilesInstall, ProgramFiles64IsThe64BitFolder) {
  const fs::path dir = ScratchDir("builder-install-programfiles64");
  Put(dir / "app/a.txt", "a", 1600000000);
  const std::string name = "Kiln E2E 64 " + TestArch();
  const std::string toml =
      "[installer]\nsilent = true\n"
      "[[files]]\nsource = \"app/a.txt\"\ndestination = '$PROGRAMFILES64\\" +
      name + "'\n[[files]]\nsource = \"app/a.txt\"\ndestination = '" + "${PROGRAMFILES}\\" + name +
      "'\n"
      "[[section]]\nname = \"Program\"\nflags = [\"selected\"]\n";
  const fs::path drive = WinePrefix() / "drive_c";
  const fs::path wide = drive / "Program Files" / name;
  const fs::path own =
      drive / (TestArch() == "i686" ? "Program Files (x86)" : "Program Files") / name;
  fs::remove_all(wide);
  fs::remove_all(own);
  ASSERT_EQ(BuildAndRun(dir, toml), 0);
  EXPECT_EQ(FileText(wide / "a.txt"), "a");
  EXPECT_EQ(FileText(own / "a.txt"), "a");
  fs::remove_all(wide);
  fs::remove_all(own);
}

// Under code page 936 Chinese folder, file and shortcut names reach the
// disk intact: the builder stores them in the installer's code page.
TEST(BuilderFilesInstall, ChineseNamesUnderCodePage936) {
  const fs::path dir = ScratchDir("builder-install-chinese");
  const fs::path target = dir / "target";
  Put(dir / "app/说明.txt", "readme", 1600000000);
  const std::string toml = "[installer]\nsilent = true\ncode_page = 936\ndefault_install_dir = '" +
                           WindowsPath(target) +
                           "'\n"
                           "[[files]]\nsource = \"app\"\ndestination = '$INSTDIR\\文档'\n"
                           "[[shortcut]]\npath = '$INSTDIR\\快捷方式.lnk'\n"
                           "target = '$INSTDIR\\文档\\说明.txt'\n"
                           "[[section]]\nname = \"程序\"\nflags = [\"selected\"]\n";
  WriteFileBytes(dir / "setup.toml", Bytes(toml.begin(), toml.end()));
  WriteInstaller(dir / "setup.exe",
                 builder::LoadProject((dir / "setup.toml").string(), &TestStub()));
  RunOptions options;
  options.chineseLocale = true;
  RunResult run = RunWindowsProgram(dir / "setup.exe", options);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(FileText(target / "文档/说明.txt"), "readme");
  EXPECT_TRUE(fs::exists(target / "快捷方式.lnk"));
}

}  // namespace
}  // namespace kiln::e2e
