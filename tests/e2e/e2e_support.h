// Support for end-to-end tests: installers made with the builder library,
// written to a scratch folder and run under wine64 with the x86_64 stub.
#ifndef KILN_TESTS_E2E_SUPPORT_H
#define KILN_TESTS_E2E_SUPPORT_H

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

#include "builder/data_block.h"
#include "builder/installer.h"

namespace kiln::e2e {

using Bytes = std::vector<uint8_t>;

struct RunResult {
  int exitCode = -1;
  bool timedOut = false;
};

struct RunOptions {
  std::vector<std::string> arguments;
  // Variables set in the Windows environment of the program (TEMP, TMP...).
  std::map<std::string, std::string> windowsEnvironment;
  int timeoutSeconds = 60;
  // Run with code page 936 (zh_CN locale) instead of the default 1252.
  bool chineseLocale = false;
  // The host folder the program starts in; empty for the test's own.
  std::string workingDirectory = {};
};

// A fresh, empty folder for one test, below the build tree.
std::filesystem::path ScratchDir(const std::string& name);

// The whole file; throws when it cannot be read.
using builder::ReadFileBytes;
void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes);

// The architecture under test: KILN_E2E_ARCH, "i686" (the stub installers
// ship, the default) or "x86_64".
const std::string& TestArch();
// The stub of that architecture as built into dist/stubs.
const Bytes& TestStub();
// Where the test plug-ins of that architecture are built.
std::filesystem::path TestPluginDir();

// A minimal valid script image from the builder's defaults.
Bytes MinimalScriptImage();

// stub + data block (with its CRC unless DBF_NO_CRC), written to `path`.
std::filesystem::path WriteInstaller(const std::filesystem::path& path,
                                     const builder::DataBlockInput& input);

// Recomputes the trailing CRC-32 over everything before the last 4 bytes.
void RefreshCrc(Bytes& file);

// Waits up to `seconds` for the file at `path` to hold a text that ends in
// `last` (a program may create the file some time before it writes); the
// text, or what the file held by then, or "<none>" when there was none.
std::string WaitForText(const std::filesystem::path& path, char last, int seconds);

struct Command {
  int status = -1;  // the exit code; -1 when it did not run or did not exit
  std::string output;
};
// Runs `line` through the shell and collects what it writes to its
// standard output.
Command RunCommand(const std::string& line);

// Runs a Windows program under wine64 and waits for it.
RunResult RunWindowsProgram(const std::filesystem::path& exe, const RunOptions& options = {});
// The same in two steps, for tests that interact with its windows.
pid_t StartWindowsProgram(const std::filesystem::path& exe, const RunOptions& options = {});
RunResult WaitWindowsProgram(pid_t pid);

// Waits up to `seconds` for a visible window whose title is `title`
// (UTF-8); returns its X window id, or an empty text.
std::string WaitForWindow(const std::string& title, int seconds);
// Sends a key press (xdotool key name) to an X window.
void SendKey(const std::string& window, const std::string& key);

// The test driver of that architecture (tests/driver/kiln_driver.c), which
// reads and clicks the windows of a running program; the programs the
// driver's own tests run against are built beside it.
std::filesystem::path DriverPath();

struct DriverRun {
  int exitCode = -1;               // 0 all commands succeeded, 1 one failed, 2 bad usage
  std::vector<std::string> lines;  // what it printed, one element a line
};
// Runs the driver once on `commands`, one command an element, its words
// separated by blanks; a part in double quotes is one word
// ("wait-text page:1006 \"Ready to install\" 5000").
// With `chineseLocale` it reads texts in code page 936, as such a program
// shows them.
DriverRun RunDriver(const std::vector<std::string>& commands, int timeoutSeconds = 120,
                    bool chineseLocale = false);

// The tests' wine prefix: $WINEPREFIX, else the build tree's.
std::filesystem::path WinePrefix();

// Converts a host path into the path the Windows program sees (Z:\...).
std::string WindowsPath(const std::filesystem::path& path);

// Counts the temporary files the runtime names "kv?XXXX.tmp" in `dir`
// (the decoded-stream cache among them).
int CountRuntimeTempFiles(const std::filesystem::path& dir);

// True when an X display is available for windowed runs.
bool HaveDisplay();

// `utf8` in code page 936: the bytes a window text holds there.
std::string InCodePage936(const std::string& utf8);

// The host path of a Windows path in the tests' prefix ("C:\\dir").
std::filesystem::path HostPath(std::string windows);

// Waits up to a minute for `path` to go (an uninstaller's copy works after
// the first instance has ended); whether it went.
bool WaitGone(const std::filesystem::path& path);

// A test that starts a windowed program and drives it: skipped without an
// X display; the program is ended when the test ends, however it ended.
class WindowedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      WaitWindowsProgram(pid_);
    }
  }
  // Waits for the program started last to end; its result.
  RunResult WaitProgram() {
    RunResult result = WaitWindowsProgram(pid_);
    pid_ = -1;
    return result;
  }

  pid_t pid_ = -1;
};

}  // namespace kiln::e2e

#endif
