// The uninstaller the builder writes for a [product], run as a person runs
// it: its confirm page and its progress page speak the installer's language
// (English, or Simplified Chinese under code page 936), and Uninstall then
// Close take the product away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/project.h"
#include "tests/e2e/e2e_support.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

struct UninstallerPagesCase {
  const char* name;
  const char* product;   // UTF-8; the architecture is added
  const char* language;  // [[language]] table, or ""
  bool chinese;
  // UTF-8, "{name}" for the product: the frame's caption on the confirm
  // page, its text, the folder label, the buttons; when done, the caption,
  // the folder label, the text and the last button.
  std::vector<std::string> texts;
};

void PrintTo(const UninstallerPagesCase& c, std::ostream* out) { *out << c.name; }

class UninstallerPages : public WindowedTest,
                         public ::testing::WithParamInterface<UninstallerPagesCase> {};

std::string Replaced(std::string text, const std::string& name) {
  const size_t at = text.find("{name}");
  return at == std::string::npos ? text : text.replace(at, 6, name);
}

TEST_P(UninstallerPages, SpeakTheInstallersLanguage) {
  const UninstallerPagesCase& c = GetParam();
  const std::string product = c.product + (" " + TestArch());
  const std::string folder = "C:\\KilnUninstallPages-" + std::string(c.name) + "-" + TestArch();
  const fs::path dir = ScratchDir(std::string("uninstaller-pages-") + c.name);
  fs::create_directories(dir / "app");
  WriteFileBytes(dir / "app/readme.txt", Bytes{'h', 'i'});
  const std::string toml = "[product]\nname = \"" + product + "\"\nscope = \"user\"\n" +
                           c.language +
                           "[[section]]\nname = \"Main\"\nflags = [\"selected\"]\n"
                           "[[files]]\nsource = \"app\"\n";
  WriteFileBytes(dir / "setup.toml", Bytes(toml.begin(), toml.end()));
  WriteInstaller(dir / "setup.exe",
                 builder::LoadProject((dir / "setup.toml").string(), &TestStub()));
  RunOptions install{{"/S", "/D=" + folder}, {}, 60, c.chinese};
  ASSERT_EQ(RunWindowsProgram(dir / "setup.exe", install).exitCode, 0);
  const fs::path target = HostPath(folder);
  ASSERT_TRUE(fs::exists(target / "uninstall.exe"));

  RunOptions uninstall{{}, {}, 60, c.chinese};
  pid_ = StartWindowsProgram(target / "uninstall.exe", uninstall);
  auto shown = [&c, &product](const std::string& utf8) {
    const std::string text = Replaced(utf8, product);
    return c.chinese ? InCodePage936(text) : text;
  };
  const DriverRun run = RunDriver(
      {"wait-frame 60000", "title", "text page:1006", "text page:1029", "text page:1000", "text 1",
       "text 2", "click 1", "wait-text page:1006 \"" + Replaced(c.texts[7], product) + "\" 60000",
       "title", "text page:1029", "text 1", "click 1"},
      120, c.chinese);
  const std::vector<std::string> expected = {
      shown(c.texts[0]), shown(c.texts[1]), shown(c.texts[2]), folder,           shown(c.texts[3]),
      shown(c.texts[4]), shown(c.texts[5]), shown(c.texts[6]), shown(c.texts[8])};
  EXPECT_EQ(run.lines, expected);
  EXPECT_TRUE(WaitGone(target)) << "the installation folder is left";
}

INSTANTIATE_TEST_SUITE_P(
    Languages, UninstallerPages,
    ::testing::Values(
        UninstallerPagesCase{
            "english",
            "Pages Test",
            "",
            false,
            {"{name} Uninstall: Uninstall",
             "{name} will be removed from this computer. Click Uninstall to go on.",
             "Uninstalling from:", "Uninstall", "Cancel", "{name} Uninstall: Completed",
             "Removed from:", "{name} has been removed from this computer.", "Close"}},
        UninstallerPagesCase{"chinese",
                             "卸载测试",
                             "[[language]]\nid = 2052\n",
                             true,
                             {"{name} 卸载: 卸载", "{name} 将从您的计算机中删除。单击“卸载”继续。",
                              "卸载位置:", "卸载", "取消", "{name} 卸载: 已完成",
                              "删除位置:", "{name} 已从您的计算机中删除。", "关闭"}}),
    [](const ::testing::TestParamInfo<UninstallerPagesCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kiln::e2e
