// Installers described with [product], run silently: the files, the
// shortcut and the registry values land, the list of installed programs
// gets its entry, and the uninstaller the builder generated takes all of
// it away again (files, folders that became empty, the shortcut and its
// folder, the values and the keys left empty, the list entry, itself),
// while what others put beside it stays.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "builder/pe_resources.h"
#include "builder/project.h"
#include "tests/e2e/files_support.h"
#include "tests/e2e/wine_registry.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUninstallKeys = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

void Put(const fs::path& path, const std::string& text, int64_t seconds = 1600000000) {
  fs::create_directories(path.parent_path());
  WriteFileBytes(path, Bytes(text.begin(), text.end()));
  ASSERT_TRUE(SetModificationTime(path, seconds));
}

RunOptions WithTemp(const fs::path& temp, std::vector<std::string> arguments) {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.windowsEnvironment = {{"TEMP", WindowsPath(temp)}, {"TMP", WindowsPath(temp)}};
  return options;
}

// Builds dir/setup.toml into dir/setup.exe and runs it with `arguments`.
int BuildAndRun(const fs::path& dir, const std::string& toml,
                const std::vector<std::string>& arguments, bool chineseLocale = false) {
  WriteFileBytes(dir / "setup.toml", Bytes(toml.begin(), toml.end()));
  WriteInstaller(dir / "setup.exe",
                 builder::LoadProject((dir / "setup.toml").string(), &TestStub()));
  RunOptions options = WithTemp(dir / "temp", arguments);
  options.chineseLocale = chineseLocale;
  RunResult run = RunWindowsProgram(dir / "setup.exe", options);
  return run.timedOut ? -1 : run.exitCode;
}

// The machine-wide keys as the 64-bit reg.exe names them: the i686
// stub's lie under Wow6432Node.
std::string MachineKey(const std::string& key) {
  return TestArch() == "i686" ? "HKLM\\Software\\Wow6432Node\\" + key.substr(9) : "HKLM\\" + key;
}

TEST(BuilderProduct, MachineInstallAndItsUninstaller) {
  const std::string name = "Kiln E2E Machine " + TestArch();
  const std::string maker = "Software\\Kiln E2E Maker " + TestArch();
  const std::string listEntry = MachineKey(kUninstallKeys + name);
  const std::string shared = "HKCU\\Software\\KilnTests\\product-shared-" + TestArch();
  const fs::path dir = ScratchDir("builder-product-machine");
  fs::create_directories(dir / "temp");
  for (const std::string& key : {listEntry, MachineKey(maker), shared}) DeleteKey(key);
  // A value someone else keeps in a key the product writes to as well.
  Reg("add '" + shared + "' /v Other /d theirs /f");
  PendingRenames pending;
  Put(dir / "app/program.txt", "program", 1600000000);
  Put(dir / "app/lib/deep/two.txt", "two", 1600000200);

  const std::string toml = R"(
code = '''
main:
  file_open $1 0x40000000 2 ")" +
                           WindowsPath(dir / "report.txt") +
                           R"("
  file_write $1 "$INSTDIR|$SMPROGRAMS|" 0
  file_close $1
  return
'''
[product]
name = ")" + name + R"("
version = "2.5.1"
publisher = "Kiln Makers"
url = "https://example.com/kiln"

[[section]]
name = "Program"
flags = ["selected"]
code = "main"

[[files]]
source = "app"

[[shortcut]]
path = '$SMPROGRAMS\)" + name +
                           R"(\Program.lnk'
target = '$INSTDIR\program.txt'

[[registry]]
root = "HKLM"
key = ')" + maker + R"(\Settings'
name = "Path"
value = '$INSTDIR'

[[registry]]
root = "HKCU"
key = ')" + shared.substr(5) +
                           R"('
name = "Mine"
value = "ours"
)";
  ASSERT_EQ(BuildAndRun(dir, toml, {"/S"}), 0);
  const std::string report = FileText(dir / "report.txt");
  const size_t bar = report.find('|');
  ASSERT_NE(bar, std::string::npos) << report;
  const std::string installDir = report.substr(0, bar);
  const std::string startMenu = report.substr(bar + 1, report.size() - bar - 2);
  EXPECT_EQ(installDir.substr(installDir.size() - name.size() - 1), "\\" + name)
      << "the default folder is named after the product";
  const fs::path target = HostPath(installDir);
  const fs::path menu = HostPath(startMenu) / name;

  EXPECT_EQ(FileText(target / "program.txt"), "program");
  EXPECT_EQ(ModificationTime(target / "lib/deep/two.txt"), 1600000200);
  EXPECT_TRUE(fs::exists(menu / "Program.lnk"));
  EXPECT_TRUE(fs::exists(target / "uninstall.exe"));
  EXPECT_EQ(RegValue(MachineKey(maker + "\\Settings"), "Path"), "REG_SZ " + installDir);
  EXPECT_EQ(RegValue(shared, "Mine"), "REG_SZ ours");
  const std::string uninstaller = installDir + "\\uninstall.exe";
  const std::pair<const char*, std::string> entry[] = {
      {"DisplayName", "REG_SZ " + name},
      {"DisplayVersion", "REG_SZ 2.5.1"},
      {"Publisher", "REG_SZ Kiln Makers"},
      {"URLInfoAbout", "REG_SZ https://example.com/kiln"},
      {"InstallLocation", "REG_SZ " + installDir},
      {"UninstallString", "REG_SZ \"" + uninstaller + "\""},
      {"QuietUninstallString", "REG_SZ \"" + uninstaller + "\" /S"},
      {"DisplayIcon", "REG_SZ " + uninstaller},
      {"NoModify", "REG_DWORD 0x1"},
      {"NoRepair", "REG_DWORD 0x1"},
      {"EstimatedSize", "REG_DWORD 0x2"},  // two files of one kilobyte each, rounded up
  };
  for (const auto& [value, expected] : entry) EXPECT_EQ(RegValue(listEntry, value), expected);

  // The installer and the uninstaller it wrote say what they are, as the
  // system reads their version blocks; the manifest asks for an
  // administrator, as a per-machine install needs.
  for (const std::string& exe : {WindowsPath(dir / "setup.exe"), uninstaller}) {
    const DriverRun version = RunDriver({"file-version \"" + exe + "\" ProductName",
                                         "file-version \"" + exe + "\" CompanyName",
                                         "file-version \"" + exe + "\" fixed"});
    EXPECT_EQ(version.lines, (std::vector<std::string>{name, "Kiln Makers", "feef04bd 2.5.1.0"}))
        << exe;
  }
  const std::vector<uint8_t> setup = ReadFileBytes(dir / "setup.exe");
  const std::vector<uint8_t> manifest = builder::ResourceBytes(setup, 24, 1);
  const std::string text(manifest.begin(), manifest.end());
  EXPECT_NE(text.find("level=\"requireAdministrator\""), std::string::npos) << text;
  EXPECT_NE(text.find("<longPathAware"), std::string::npos) << text;

  // What the user added stays, and keeps its folder.
  Put(target / "lib/notes.txt", "mine");
  // Started directly: the path has blanks, which the way through cmd
  // that sets TEMP cannot carry.
  RunResult first = RunWindowsProgram(target / "uninstall.exe", RunOptions{{"/S"}, {}, 60, false});
  ASSERT_FALSE(first.timedOut);
  EXPECT_EQ(first.exitCode, 0);
  ASSERT_TRUE(WaitGone(target / "uninstall.exe"));
  EXPECT_FALSE(fs::exists(target / "program.txt"));
  EXPECT_FALSE(fs::exists(target / "lib/deep")) << "emptied: removed";
  EXPECT_EQ(FileText(target / "lib/notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(menu));
  EXPECT_FALSE(KeyExists(listEntry));
  EXPECT_FALSE(KeyExists(MachineKey(maker))) << "the keys left empty go up to the top level";
  EXPECT_EQ(RegValue(shared, "Other"), "REG_SZ theirs");
  EXPECT_EQ(RegValue(shared, "Mine"), "");

  fs::remove_all(target);
  DeleteKey(shared);
}

// A per-user product with 1,000 files in nested folders: installed where
// /D= says, found there again by the next installer through the list
// entry, and removed without a trace.
TEST(BuilderProduct, UserInstallRemembersItsFolderAndUninstallsAThousandFiles) {
  const std::string name = "Kiln E2E User " + TestArch();
  const std::string listEntry = std::string("HKCU\\") + kUninstallKeys + name;
  const fs::path dir = ScratchDir("builder-product-user");
  const fs::path chosen = dir / "chosen";
  fs::create_directories(dir / "temp");
  DeleteKey(listEntry);
  PendingRenames pending;
  for (int a = 0; a < 10; ++a)
    for (int b = 0; b < 10; ++b)
      for (int c = 0; c < 10; ++c)
        Put(dir / "app" / ("d" + std::to_string(a)) / ("e" + std::to_string(b)) /
                ("f" + std::to_string(c) + ".txt"),
            std::to_string(a * 100 + b * 10 + c));
  auto description = [&](const std::string& version) {
    return "[product]\nname = \"" + name + "\"\nversion = \"" + version +
           "\"\nscope = \"user\"\n[[section]]\nname = \"Program\"\nflags = [\"selected\"]\n"
           "[[files]]\nsource = \"app\"\n";
  };
  ASSERT_EQ(BuildAndRun(dir, description("1.0"), {"/S", "/D=" + WindowsPath(chosen)}), 0);
  EXPECT_EQ(FileText(chosen / "d9/e9/f9.txt"), "999");
  EXPECT_EQ(RegValue(listEntry, "InstallLocation"), "REG_SZ " + WindowsPath(chosen));
  EXPECT_EQ(RegValue(listEntry, "EstimatedSize"), "REG_DWORD 0x3e8");
  const std::vector<uint8_t> manifest =
      builder::ResourceBytes(ReadFileBytes(dir / "setup.exe"), 24, 1);
  EXPECT_NE(std::string(manifest.begin(), manifest.end()).find("level=\"asInvoker\""),
            std::string::npos)
      << "a per-user install needs no administrator";

  // The next version, without /D=, goes where the first one went.
  Put(dir / "app/d0/e0/f0.txt", "new");
  ASSERT_EQ(BuildAndRun(dir, description("2.0"), {"/S"}), 0);
  EXPECT_EQ(FileText(chosen / "d0/e0/f0.txt"), "new");
  EXPECT_EQ(RegValue(listEntry, "DisplayVersion"), "REG_SZ 2.0");

  RunResult first = RunWindowsProgram(chosen / "uninstall.exe", WithTemp(dir / "temp", {"/S"}));
  ASSERT_FALSE(first.timedOut);
  ASSERT_TRUE(WaitGone(chosen)) << "the installation folder is left";
  EXPECT_FALSE(KeyExists(listEntry));
}

// The uninstaller is written before the list entry points to it: a product
// without files of its own gets its folder for it, and a write that fails
// (here a folder stands where the uninstaller goes) fails the installation
// with no entry written.
TEST(BuilderProduct, NoEntryWithoutItsUninstaller) {
  const std::string name = "Kiln E2E No Files " + TestArch();
  const std::string listEntry = std::string("HKCU\\") + kUninstallKeys + name;
  const fs::path dir = ScratchDir("builder-product-no-files");
  const fs::path chosen = dir / "chosen";
  fs::create_directories(dir / "temp");
  DeleteKey(listEntry);
  const std::string toml = "[product]\nname = \"" + name +
                           "\"\nscope = \"user\"\n[[section]]\nname = \"Settings\"\n"
                           "flags = [\"selected\"]\n";
  ASSERT_EQ(BuildAndRun(dir, toml, {"/S", "/D=" + WindowsPath(chosen)}), 0);
  EXPECT_TRUE(fs::is_regular_file(chosen / "uninstall.exe"));
  EXPECT_EQ(RegValue(listEntry, "InstallLocation"), "REG_SZ " + WindowsPath(chosen));
  RunResult removed = RunWindowsProgram(chosen / "uninstall.exe", WithTemp(dir / "temp", {"/S"}));
  ASSERT_FALSE(removed.timedOut);
  ASSERT_TRUE(WaitGone(chosen));
  ASSERT_FALSE(KeyExists(listEntry));

  fs::create_directories(chosen / "uninstall.exe" / "in the way");
  EXPECT_EQ(BuildAndRun(dir, toml, {"/S", "/D=" + WindowsPath(chosen)}), 2);
  EXPECT_FALSE(KeyExists(listEntry)) << "the entry would point to no uninstaller";
  EXPECT_TRUE(fs::is_directory(chosen / "uninstall.exe" / "in the way"));
  DeleteKey(listEntry);
}

// reg.exe with `arguments` under code page 936 (whose key names then
// reach it intact), its output converted to UTF-8.
std::string ChineseReg(const std::string& arguments) {
  return RunCommand("LC_ALL=zh_CN.UTF-8 " + std::string(KILN_SOURCE_DIR) +
                    "/scripts/wine-run reg " + arguments + " 2>/dev/null | iconv -f CP936 -t UTF-8")
      .output;
}

// A product with a Chinese name, publisher and file names (code page 936
// from its language table): the list entry reads back intact, and the
// uninstaller finds and removes the Chinese folder.
TEST(BuilderProduct, ChineseProductUnderCodePage936) {
  const std::string name = "测试程序 " + TestArch();
  const std::string listEntry = std::string("HKCU\\") + kUninstallKeys + name;
  const fs::path dir = ScratchDir("builder-product-chinese");
  fs::create_directories(dir / "temp");
  ChineseReg("delete '" + listEntry + "' /f");
  PendingRenames pending;
  Put(dir / "app/说明.txt", "readme");
  const std::string toml = "[product]\nname = \"" + name +
                           "\"\npublisher = \"测试公司\"\nscope = \"user\"\n"
                           "[[language]]\nid = 2052\n"
                           "[[section]]\nname = \"程序\"\nflags = [\"selected\"]\n"
                           "[[files]]\nsource = \"app\"\n";
  ASSERT_EQ(BuildAndRun(dir, toml, {"/S"}, true), 0);
  const std::string entry = ChineseReg("query '" + listEntry + "'");
  EXPECT_NE(entry.find("DisplayName    REG_SZ    " + name), std::string::npos) << entry;
  EXPECT_NE(entry.find("Publisher    REG_SZ    测试公司"), std::string::npos) << entry;
  const std::string marker = "InstallLocation    REG_SZ    ";
  const size_t at = entry.find(marker);
  ASSERT_NE(at, std::string::npos) << entry;
  std::string installDir = entry.substr(at + marker.size());
  installDir = installDir.substr(0, installDir.find_first_of("\r\n"));
  const fs::path target = HostPath(installDir);
  EXPECT_EQ(FileText(target / "说明.txt"), "readme");

  RunOptions options{{"/S"}, {}, 60, true};
  RunResult first = RunWindowsProgram(target / "uninstall.exe", options);
  ASSERT_FALSE(first.timedOut);
  ASSERT_TRUE(WaitGone(target)) << "the installation folder is left";
  const std::string after = ChineseReg("query '" + listEntry + "'");
  EXPECT_EQ(after.find("DisplayName"), std::string::npos) << "the list entry is left: " << after;
}

}  // namespace
}  // namespace kiln::e2e
