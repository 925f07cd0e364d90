// DLL planting: a DLL that leaves a marker file when loaded, copied beside
// the installer and into its current directory under the name of every
// DLL the stub imports or loads by name, is never loaded, neither in a
// silent run nor in a wizard. A control run of the same DLL through
// rundll32 shows that the marker works.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/e2e/files_support.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

// The stub's imports, what it loads at run time, and what the system DLLs
// it uses load in turn for the wizard's windows.
const char* const kPlantedNames[] = {
    "advapi32.dll", "comctl32.dll", "cryptbase.dll", "dwmapi.dll",   "gdi32.dll",
    "kernel32.dll", "msftedit.dll", "ole32.dll",     "riched20.dll", "riched32.dll",
    "shell32.dll",  "shfolder.dll", "user32.dll",    "uxtheme.dll",  "version.dll",
    "shlwapi.dll",  "oleaut32.dll", "propsys.dll",   "profapi.dll",  "userenv.dll",
};

class DllPlanting : public WindowedTest {
 protected:
  void SetUp() override {
    WindowedTest::SetUp();
    if (IsSkipped()) return;
    dir_ = ScratchDir("dll-planting");
    markers_ = dir_ / "markers";
    cwd_ = dir_ / "cwd";
    fs::create_directories(markers_);
    fs::create_directories(cwd_);
    marker_ = TestPluginDir() / "kiln_test_marker.dll";
    ASSERT_TRUE(fs::exists(marker_)) << marker_;
    // An installer whose wizard has only the progress page and closes by
    // itself at the end, so it runs through without a driver.
    MakeFile(dir_ / "app/readme.txt", "readme");
    const std::string toml = R"(code = '''
main:
  create_dir $INSTDIR 1
  extract_file 0 "$INSTDIR\readme.txt" readme -1 -1
  return
'''
[installer]
default_install_dir = ')" + WindowsPath(dir_ / "target") +
                             R"('
flags = ["auto_close"]
[[section]]
name = "Main"
flags = ["selected"]
code = "main"
[[record]]
name = "readme"
file = "app/readme.txt"
[[page]]
kind = "instfiles"
)";
    WriteFileBytes(dir_ / "setup.toml", TextBytes(toml));
    WriteInstaller(dir_ / "setup.exe",
                   builder::LoadProject((dir_ / "setup.toml").string(), &TestStub()));
  }

  // The marker folder reaches the programs through the environment wine
  // passes on to them.
  RunOptions Options(std::vector<std::string> arguments) const {
    setenv("KILN_MARKER_DIR", WindowsPath(markers_).c_str(), 1);
    return RunOptions{std::move(arguments), {}, 60, false, cwd_.string()};
  }
  void TearDown() override {
    unsetenv("KILN_MARKER_DIR");
    WindowedTest::TearDown();
  }

  std::vector<std::string> Markers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(markers_))
      names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path dir_, markers_, cwd_, marker_;
};

TEST_F(DllPlanting, NoPlantedDllIsLoadedSilentlyOrInTheWizard) {
  // The control: the marker DLL, loaded by the rundll32 of its own
  // architecture, leaves its marker.
  fs::copy_file(marker_, dir_ / "control.dll");
  const RunResult control =
      RunWindowsProgram(HostPath(TestArch() == "i686" ? "C:\\windows\\syswow64\\rundll32.exe"
                                                      : "C:\\windows\\system32\\rundll32.exe"),
                        Options({WindowsPath(dir_ / "control.dll") + ",Mark"}));
  ASSERT_FALSE(control.timedOut);
  ASSERT_EQ(Markers(), std::vector<std::string>{"control.dll.loaded"});
  fs::remove(markers_ / "control.dll.loaded");

  for (const char* name : kPlantedNames) {
    fs::copy_file(marker_, dir_ / name);
    fs::copy_file(marker_, cwd_ / name);
  }
  const RunResult silent = RunWindowsProgram(dir_ / "setup.exe", Options({"/S"}));
  ASSERT_FALSE(silent.timedOut);
  EXPECT_EQ(silent.exitCode, 0);
  EXPECT_EQ(FileText(dir_ / "target" / "readme.txt"), "readme");
  EXPECT_EQ(Markers(), std::vector<std::string>{}) << "in the silent run";

  fs::remove_all(dir_ / "target");
  pid_ = StartWindowsProgram(dir_ / "setup.exe", Options({}));
  const RunResult wizard = WaitProgram();
  ASSERT_FALSE(wizard.timedOut);
  EXPECT_EQ(wizard.exitCode, 0);
  EXPECT_EQ(FileText(dir_ / "target" / "readme.txt"), "readme");
  EXPECT_EQ(Markers(), std::vector<std::string>{}) << "in the wizard";
}

}  // namespace
}  // namespace kiln::e2e
