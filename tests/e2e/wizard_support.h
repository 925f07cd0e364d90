// The wizard tests' installer: the installer runs without /S under the X
// display, the test driver finds its frame, reads its pages and clicks its
// buttons. The script notes what its codes and callbacks did in variable 8,
// which the gui-end callback writes to report.txt when the wizard has
// closed (after waiting variable 6's milliseconds, 0 unless a test sets
// it).
#ifndef KILN_TESTS_E2E_WIZARD_SUPPORT_H
#define KILN_TESTS_E2E_WIZARD_SUPPORT_H

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "builder/project.h"
#include "tests/e2e/files_support.h"

namespace kiln::e2e {

// Appends a word to the notes: `note "word"` becomes two instructions.
inline std::string Note(const std::string& word) {
  return "  assign_string $8 \"$8" + word + " \"\n";
}

// Code that waits (at most a minute) until the test calls Release(): a
// page stays as it is for as long as the driver reads it, however slowly
// the machine runs. `label` names the loop.
inline std::string HoldUntilReleased(const std::string& label) {
  const std::string done = label + "_done";
  return "  assign_string $30 0\n" + label + ":\n  if_file_exists \"$EXEDIR\\released\" " + done +
         " 0\n  int_op $30 $30 1 0\n  sleep 100\n  int_compare $30 600 " + done + " " + label +
         " " + done + "\n" + done + ":\n";
}

class Wizard : public WindowedTest {
 protected:
  // Builds the installer of `pages` (TOML [[page]] tables) and `code` (the
  // labels the pages and callbacks name; "section" is the one section's
  // code) and starts it.
  void Start(const std::string& name, const std::string& code, const std::string& callbacks,
             const std::string& pages, const std::string& installer = "") {
    dir_ = ScratchDir("wizard-" + name);
    for (const auto& [file, text] : files_)
      WriteFileBytes(dir_ / file, Bytes(text.begin(), text.end()));
    const std::string report = WindowsPath(dir_ / "report.txt");
    const std::string toml = "code = '''\n" + code + R"(
gui_end:
  sleep $6
  file_open $9 0x40000000 2 ")" +
                             report + R"("
  file_write $9 "$8" 0
  file_close $9
  return
'''

[installer]
default_install_dir = "C:\\KilnWizard"
)" + installer + R"(

callbacks = { gui_end = "gui_end")" +
                             callbacks + R"( }

)" + language_ + R"(
[[section]]
flags = ["selected"]
code = "section"
)" + section_ + "\n" + pages;
    WriteFileBytes(dir_ / "setup.toml", Bytes(toml.begin(), toml.end()));
    builder::DataBlockInput input =
        builder::LoadProject((dir_ / "setup.toml").string(), &TestStub());
    if (adjust_) adjust_(input.scriptImage);
    WriteInstaller(dir_ / "setup.exe", input);
    pid_ = StartWindowsProgram(dir_ / "setup.exe", options_);
  }

  // Waits for the installer's end: its exit code, and the notes.
  int Finish() {
    RunResult result = WaitProgram();
    EXPECT_FALSE(result.timedOut);
    return result.exitCode;
  }
  std::string Notes() { return FileText(dir_ / "report.txt"); }
  // Lets code from HoldUntilReleased() go on.
  void Release() { WriteFileBytes(dir_ / "released", Bytes{}); }

  // Runs the driver; every command must succeed. Returns its lines.
  std::vector<std::string> Drive(const std::vector<std::string>& commands) {
    DriverRun run = RunDriver(commands, 120, options_.chineseLocale);
    std::string output;
    for (const std::string& line : run.lines) output += line + "\n";
    EXPECT_EQ(run.exitCode, 0) << output;
    return run.lines;
  }

  static std::string Page(const std::string& kind, const std::string& text,
                          const std::string& extra = "") {
    return "\n[[page]]\nkind = \"" + kind + "\"\ncaption = \": " + text + "\"\npage_text = \"" +
           text + "\"\n" + extra;
  }

  std::filesystem::path dir_;
  RunOptions options_{{}, {}, 120, false};
  // Changes the built image before it is written: damage the builder
  // would refuse to write.
  std::function<void(std::vector<uint8_t>&)> adjust_;
  // More fields of the one section (TOML).
  std::string section_;
  // Files written beside the description before it is built (licences).
  std::map<std::string, std::string> files_;
  // The installer's language tables (TOML).
  std::string language_ =
      "[[language]]\nid = 1033\nstrings = [\"Wizard Test\", \"Wizard Test Setup\"]\n";
};

}  // namespace kiln::e2e

#endif
