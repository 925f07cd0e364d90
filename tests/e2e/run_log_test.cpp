// The run log of "/LOG=" under wine: a silent install appends the detail
// lines a wizard would show, between a line naming the run and a line with
// its exit code; a failed install and a damaged installer say why; a log
// that cannot be created changes nothing else; the uninstaller, started
// with a relative path, logs its own run and its copy's into the same file;
// handles a script closes without having opened them leave the log open.
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "builder/project.h"
#include "tests/e2e/files_support.h"
#include "tests/e2e/wine_registry.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kListKeys = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The log's lines without their time, after checking that every line has
// one and ends in CRLF.
std::vector<std::string> LogLines(const fs::path& log) {
  const std::string text = FileText(log);
  std::vector<std::string> lines;
  static const std::regex kLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}( (.*))?)");
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = text.substr(start, end - start);
    std::smatch match;
    EXPECT_TRUE(std::regex_match(line, match, kLine)) << "no time: " << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    lines.push_back(match[2]);
  }
  EXPECT_EQ(start, text.size()) << "the last line has no CRLF";
  return lines;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

class RunLog : public ::testing::Test {
 protected:
  void SetUp() override {
    product_ = "Kiln Run Log " + TestArch();
    folder_ = "C:\\KilnRunLog-" + TestArch();
    dir_ = ScratchDir("run-log");
    DeleteKey(kListKeys + product_);
    fs::remove_all(HostPath(folder_));
    MakeFile(dir_ / "app/readme.txt", "readme");
    MakeFile(dir_ / "app/bin/tool.txt", "tool");
  }
  void TearDown() override {
    DeleteKey(kListKeys + product_);
    fs::remove_all(HostPath(folder_));
  }

  // A per-user product of the two files; `code` is the section's own.
  void Build(const std::string& code) {
    const std::string toml = "code = '''\nmain:\n" + code + "  return\n'''\n[product]\nname = \"" +
                             product_ +
                             "\"\nscope = \"user\"\n[[section]]\nname = \"Main\"\nflags = "
                             "[\"selected\"]\ncode = \"main\"\n[[files]]\nsource = \"app\"\n";
    WriteFileBytes(dir_ / "setup.toml", TextBytes(toml));
    WriteInstaller(dir_ / "setup.exe",
                   builder::LoadProject((dir_ / "setup.toml").string(), &TestStub()));
  }

  int Run(const fs::path& exe, std::vector<std::string> arguments, const std::string& cwd = "") {
    RunOptions options{arguments, {}, 60, false, cwd};
    const RunResult run = RunWindowsProgram(exe, options);
    return run.timedOut ? -1 : run.exitCode;
  }

  // setup.exe run silently into the folder, logging to `log`.
  int InstallLogging(const fs::path& log) {
    return Run(dir_ / "setup.exe", {"/S", "/LOG=" + WindowsPath(log), "/D=" + folder_});
  }

  std::string product_, folder_;
  fs::path dir_;
};

TEST_F(RunLog, SilentInstallLogsEveryDetailLine) {
  Build("  log_text \"Installed into $INSTDIR\"\n");
  const fs::path log = dir_ / "install.log";
  ASSERT_EQ(InstallLogging(log), 0);

  const std::vector<std::string> lines = LogLines(log);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(
      StartsWith(lines.front(), "Started " + WindowsPath(dir_ / "setup.exe") + "; command line: "))
      << lines.front();
  EXPECT_NE(lines.front().find("/S /LOG=" + WindowsPath(log) + " /D=" + folder_), std::string::npos)
      << lines.front();
  const std::vector<std::string> expected = {
      "Output folder: " + folder_,
      "Extract: readme.txt",
      "Output folder: " + folder_ + "\\bin",
      "Extract: tool.txt",
      "Installed into " + folder_,
      "Created uninstaller: " + folder_ + "\\uninstall.exe",
      "Exit code 0: success",
  };
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
  EXPECT_EQ(FileText(HostPath(folder_) / "bin" / "tool.txt"), "tool");

  // A second run appends.
  ASSERT_EQ(InstallLogging(log), 0);
  EXPECT_EQ(LogLines(log).size(), 2 * lines.size());
}

// Handle numbers a script never opened close nothing: the runtime's own
// handles (the log, the installer file the uninstaller is copied from)
// stay open, and every line after the loop still reaches the log.
TEST_F(RunLog, ClosingHandlesTheScriptNeverOpenedLeavesTheRuntimesOwn) {
  Build(R"(  assign_string $0 4
close:
  file_close $0
  find_close $0
  int_op $0 $0 4 0
  int_compare $0 4100 done close done
done:
  get_flag $1 errorCount
  log_text "refused $1"
)");
  const fs::path log = dir_ / "foreign.log";
  ASSERT_EQ(InstallLogging(log), 0);
  const std::vector<std::string> lines = LogLines(log);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "refused 2048");
  EXPECT_EQ(lines[lines.size() - 2], "Created uninstaller: " + folder_ + "\\uninstall.exe");
  EXPECT_EQ(lines.back(), "Exit code 0: success");
  EXPECT_TRUE(fs::exists(HostPath(folder_) / "uninstall.exe"));
}

// A /D= that cannot be the installation folder is replaced by the default
// one, as before, and the log says what was given, why it was refused and
// which folder the run used.
TEST_F(RunLog, RefusedInstallFoldersAreLoggedWithTheirReason) {
  Build("");
  const struct {
    const char* given;
    const char* reason;
  } cases[] = {
      {"", "empty"},
      {"\"C:\\KilnQuoted\"", "not a full path"},
      {"relative\\dir", "not a full path"},
      {"\\\\kiln-no-such-host\\share\\dir", "its drive or share does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const fs::path log = dir_ / "refused.log";
    fs::remove(log);
    const RunResult run = RunWithCommandLine(
        dir_ / "setup.exe", "/S /LOG=" + WindowsPath(log) + " /D=" + std::string(c.given));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> lines = LogLines(log);
    ASSERT_GE(lines.size(), 3u);
    const std::string start =
        std::string("/D=") + c.given + " refused (" + c.reason + "); the installation folder is ";
    ASSERT_TRUE(StartsWith(lines[1], start)) << lines[1];
    const std::string used = lines[1].substr(start.size());
    EXPECT_EQ(used.substr(used.size() - product_.size()), product_);
    EXPECT_EQ(lines[2], "Output folder: " + used);
    EXPECT_EQ(FileText(HostPath(used) / "bin" / "tool.txt"), "tool");
    fs::remove_all(HostPath(used));
    // The next case starts from the default again, not from this entry.
    DeleteKey(kListKeys + product_);
  }
}

TEST_F(RunLog, FailedInstallSaysWhereItStopped) {
  Build("  log_text \"before the failure\"\n  abort \"the check failed\"\n");
  const fs::path log = dir_ / "failed.log";
  ASSERT_EQ(InstallLogging(log), 2);
  const std::vector<std::string> lines = LogLines(log);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 3], "before the failure");
  EXPECT_EQ(lines[lines.size() - 2], "the check failed");
  EXPECT_TRUE(StartsWith(lines.back(), "Exit code 2: failed (")) << lines.back();
  EXPECT_FALSE(fs::exists(HostPath(folder_) / "uninstall.exe"));
}

TEST_F(RunLog, DamagedInstallerLogsItsMessage) {
  Build("");
  Bytes file = ReadFileBytes(dir_ / "setup.exe");
  file[file.size() - 100] ^= 0x55;
  WriteFileBytes(dir_ / "damaged.exe", file);
  const fs::path log = dir_ / "damaged.log";
  ASSERT_EQ(Run(dir_ / "damaged.exe", {"/S", "/LOG=" + WindowsPath(log)}), 2);
  const std::vector<std::string> lines = LogLines(log);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(StartsWith(lines[0], "Started ")) << lines[0];
  // The runtime's own message, in code page 936, its line breaks as blanks.
  EXPECT_TRUE(StartsWith(lines[1], InCodePage936("程序已经损坏. 这可能是由于感染病毒, 被 第三方")))
      << lines[1];
  EXPECT_TRUE(StartsWith(lines[2], "Exit code 2: failed (")) << lines[2];
}

TEST_F(RunLog, UncreatableLogChangesNothingElse) {
  Build("");
  for (const std::string& path :
       {WindowsPath(dir_ / "no-such-folder" / "x.log"), WindowsPath(dir_ / "app")}) {  // a folder
    SCOPED_TRACE(path);
    fs::remove_all(HostPath(folder_));
    ASSERT_EQ(Run(dir_ / "setup.exe", {"/S", "/LOG=" + path, "/D=" + folder_}), 0);
    EXPECT_EQ(FileText(HostPath(folder_) / "readme.txt"), "readme");
    EXPECT_TRUE(fs::exists(HostPath(folder_) / "uninstall.exe"));
  }
  EXPECT_FALSE(fs::exists(dir_ / "no-such-folder"));
}

TEST_F(RunLog, UninstallerLogsBothProcessesIntoTheSameFile) {
  Build("");
  ASSERT_EQ(Run(dir_ / "setup.exe", {"/S", "/D=" + folder_}), 0);
  // Relative: the copy that does the work starts in another folder.
  const fs::path cwd = ScratchDir("run-log-cwd");
  ASSERT_EQ(Run(HostPath(folder_) / "uninstall.exe", {"/S", "/LOG=uninstall.log"}, cwd.string()),
            0);
  ASSERT_TRUE(WaitGone(HostPath(folder_)));
  // The copy may still be ending after the folder has gone.
  const fs::path log = cwd / "uninstall.log";
  for (int waited = 0; waited < 300; ++waited) {
    const std::string text = FileText(log);
    if (text.find("Exit code ", text.find("Exit code ") + 1) != std::string::npos) break;
    usleep(100 * 1000);
  }
  const std::vector<std::string> lines = LogLines(log);
  std::vector<std::string> starts, exits;
  for (const std::string& line : lines) {
    if (StartsWith(line, "Started C:\\")) starts.push_back(line);
    if (StartsWith(line, "Exit code ")) exits.push_back(line);
  }
  ASSERT_EQ(starts.size(), 2u) << FileText(cwd / "uninstall.log");
  EXPECT_NE(starts[1].find("/LOG=\"" + WindowsPath(cwd / "uninstall.log") + "\""),
            std::string::npos)
      << starts[1];
  EXPECT_EQ(exits, (std::vector<std::string>{"Exit code 0: success", "Exit code 0: success"}));
  EXPECT_EQ(lines[1], "Started a copy to uninstall from; it logs on its own");
  bool removedReadme = false;
  for (const std::string& line : lines)
    removedReadme |= line == "Delete file: " + folder_ + "\\readme.txt";
  EXPECT_TRUE(removedReadme) << FileText(cwd / "uninstall.log");
}

}  // namespace
}  // namespace kiln::e2e
