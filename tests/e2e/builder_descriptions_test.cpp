// Whole descriptions, each built and installed silently under wine, then
// taken away by the uninstaller the builder wrote: the files with their
// contents and times, what a section not chosen leaves out, the registry
// values of each kind, the shortcuts and the list entry are there after the
// install, and none of it after the uninstall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/project.h"
#include "tests/e2e/files_support.h"
#include "tests/e2e/wine_registry.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kListKeys = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

struct SourceFile {
  const char* source;     // below the description's folder
  const char* installed;  // below the installation folder; "" when it must not be
  const char* contents;
};

struct RegistryValue {
  const char* key;  // below HKCU\Software\KilnDescriptions-<arch>
  const char* name;
  const char* shown;  // as reg.exe shows type and data; "{dir}" for the folder
};

struct DescriptionCase {
  const char* name;
  const char* toml;  // after a per-user [product]; "{values}" for the values' key
  std::vector<SourceFile> files;
  std::vector<RegistryValue> values;
  std::vector<const char*> shortcuts;  // below the installation folder
  bool chinese = false;                // run under code page 936
};

void PrintTo(const DescriptionCase& c, std::ostream* out) { *out << c.name; }

std::string Substituted(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class Descriptions : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(Descriptions, InstallThenUninstallLeavesNothing) {
  const DescriptionCase& c = GetParam();
  const std::string product = "Kiln Descriptions " + std::string(c.name) + " " + TestArch();
  const std::string folder = "C:\\KilnDescriptions\\" + std::string(c.name) + "-" + TestArch();
  const std::string valuesKey = "HKCU\\Software\\KilnDescriptions-" + TestArch();
  const fs::path dir = ScratchDir(std::string("descriptions-") + c.name);
  DeleteKey(valuesKey);
  DeleteKey(kListKeys + product);
  fs::remove_all(HostPath(folder));

  int64_t time = 1600000000;
  for (const SourceFile& file : c.files) {
    MakeFile(dir / file.source, file.contents);
    ASSERT_TRUE(SetModificationTime(dir / file.source, time += 100));
  }
  const std::string toml = "[product]\nname = \"" + product + "\"\nscope = \"user\"\n" +
                           Substituted(c.toml, "{values}", valuesKey.substr(5));
  WriteFileBytes(dir / "setup.toml", TextBytes(toml));
  WriteInstaller(dir / "setup.exe",
                 builder::LoadProject((dir / "setup.toml").string(), &TestStub()));
  RunOptions install{{"/S", "/D=" + folder}, {}, 60, c.chinese};
  ASSERT_EQ(RunWindowsProgram(dir / "setup.exe", install).exitCode, 0);

  const fs::path target = HostPath(folder);
  for (const SourceFile& file : c.files) {
    if (file.installed[0] == 0) continue;
    EXPECT_EQ(FileText(target / file.installed), file.contents) << file.installed;
    EXPECT_EQ(ModificationTime(target / file.installed), ModificationTime(dir / file.source))
        << file.installed;
  }
  size_t installedFiles = 0;
  for (const auto& entry : fs::recursive_directory_iterator(target))
    installedFiles += entry.is_regular_file();
  size_t expectedFiles = 1 + c.shortcuts.size();  // the uninstaller, the shortcuts
  for (const SourceFile& file : c.files) expectedFiles += file.installed[0] != 0;
  EXPECT_EQ(installedFiles, expectedFiles) << "only what the description names is installed";
  for (const RegistryValue& value : c.values) {
    EXPECT_EQ(RegValue(valuesKey + "\\" + value.key, value.name),
              Substituted(value.shown, "{dir}", folder))
        << value.key << " " << value.name;
  }
  for (const char* shortcut : c.shortcuts) EXPECT_TRUE(fs::exists(target / shortcut)) << shortcut;
  const std::string listEntry = kListKeys + product;
  EXPECT_EQ(RegValue(listEntry, "InstallLocation"), "REG_SZ " + folder);

  RunOptions uninstall{{"/S"}, {}, 60, c.chinese};
  ASSERT_EQ(RunWindowsProgram(target / "uninstall.exe", uninstall).exitCode, 0);
  EXPECT_TRUE(WaitGone(target)) << "the installation folder is left";
  EXPECT_FALSE(KeyExists(listEntry));
  EXPECT_FALSE(KeyExists(valuesKey)) << "the values' keys are left";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Descriptions,
    ::testing::Values(
        // A folder taken whole, nested folders and all, and a second
        // source of the same contents stored once.
        DescriptionCase{"folders",
                        R"([[section]]
name = "Program"
flags = ["selected"]
[[files]]
source = "app"
[[files]]
source = "copy/again.txt"
destination = "$INSTDIR\\docs"
)",
                        {{"app/program.txt", "program.txt", "program"},
                         {"app/lib/one.dll", "lib/one.dll", "library one"},
                         {"app/lib/deep/two.dll", "lib/deep/two.dll", "library two"},
                         {"copy/again.txt", "docs/again.txt", "program"}},
                        {},
                        {}},
        // A glob with ** into a folder of its own, an overwrite rule by
        // name, and a section not chosen whose files stay out.
        DescriptionCase{"sections",
                        R"([[section]]
name = "Main"
flags = ["selected"]
[[section]]
name = "Extras"
[[files]]
source = "data/**/*.dat"
destination = "$INSTDIR\\data"
section = "Main"
overwrite = "newer"
[[files]]
source = "extras"
section = "Extras"
)",
                        {{"data/a.dat", "data/a.dat", "a"},
                         {"data/sub/b.dat", "data/sub/b.dat", "b"},
                         {"data/sub/skip.txt", "", "not a dat"},
                         {"extras/extra.txt", "", "extra"}},
                        {},
                        {}},
        // Registry values of each kind, and shortcuts, one in a folder of
        // its own.
        DescriptionCase{"registry-shortcuts",
                        R"([[section]]
name = "Main"
flags = ["selected"]
[[files]]
source = "app"
[[registry]]
root = "HKCU"
key = '{values}\Settings'
name = "Path"
value = "$INSTDIR"
[[registry]]
root = "HKCU"
key = '{values}\Settings'
name = "Expanded"
type = "expand"
value = "%TEMP%\\kiln"
[[registry]]
root = "HKCU"
key = '{values}\Settings\Deeper'
name = "Count"
type = "dword"
value = 4097
[[registry]]
root = "SHCTX"
key = '{values}'
name = "Bytes"
type = "binary"
value = "01 ff 7a"
[[shortcut]]
path = "$INSTDIR\\Program.lnk"
target = "$INSTDIR\\program.txt"
[[shortcut]]
path = "$INSTDIR\\Links\\Program with arguments.lnk"
target = "$INSTDIR\\program.txt"
arguments = "/verbose"
description = "The program"
show = "maximized"
)",
                        {{"app/program.txt", "program.txt", "program"}},
                        {{"Settings", "Path", "REG_SZ {dir}"},
                         {"Settings", "Expanded", "REG_EXPAND_SZ %TEMP%\\kiln"},
                         {"Settings\\Deeper", "Count", "REG_DWORD 0x1001"},
                         {"", "Bytes", "REG_BINARY 01FF7A"}},
                        {"Program.lnk", "Links/Program with arguments.lnk"}},
        // Chinese file and folder names and values, under code page 936.
        DescriptionCase{"chinese",
                        R"([[language]]
id = 2052
[[section]]
name = "程序"
flags = ["selected"]
[[files]]
source = "应用"
[[shortcut]]
path = "$INSTDIR\\快捷方式.lnk"
target = "$INSTDIR\\说明.txt"
)",
                        {{"应用/说明.txt", "说明.txt", "readme"},
                         {"应用/文档/手册.txt", "文档/手册.txt", "manual"}},
                        {},
                        {"快捷方式.lnk"},
                        true}),
    [](const ::testing::TestParamInfo<DescriptionCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

}  // namespace
}  // namespace kiln::e2e
