// The process around the data block: the fatal box, the temporary
// directory and what the process leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>

#include "format/datablock_format.h"
#include "tests/e2e/e2e_support.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

builder::DataBlockInput ValidInput() {
  builder::DataBlockInput input;
  input.scriptImage = MinimalScriptImage();
  input.records = {Bytes(5000, 7)};
  return input;
}

TEST(FatalMessage, ShowsABoxWithTheErrorCaptionAndExitsTwo) {
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  fs::path dir = ScratchDir("fatal-box");
  Bytes file = TestStub();  // no data block at all
  WriteFileBytes(dir / "setup.exe", file);

  RunOptions options;
  options.chineseLocale = true;  // the caption is code page 936 text
  options.timeoutSeconds = 60;
  pid_t pid = StartWindowsProgram(dir / "setup.exe", options);
  std::string box = WaitForWindow("错误", 40);
  ASSERT_FALSE(box.empty()) << "no message box titled 错误 appeared";
  SendKey(box, "Return");
  RunResult result = WaitWindowsProgram(pid);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 2);
}

// Runs a silent installer in `dir` with TEMP and TMP set to `temp`.
RunResult RunSilentWithTemp(const fs::path& dir, const fs::path& temp) {
  WriteInstaller(dir / "setup.exe", ValidInput());
  RunOptions options;
  options.arguments = {"/S"};
  options.windowsEnvironment = {{"TEMP", WindowsPath(temp)}, {"TMP", WindowsPath(temp)}};
  return RunWindowsProgram(dir / "setup.exe", options);
}

// A file where a directory should be: nothing can be created in it.
fs::path NotADirectory(const fs::path& dir) {
  WriteFileBytes(dir / "not-a-dir", Bytes(1, 0));
  return dir / "not-a-dir";
}

TEST(TempDirectory, ProbeAndCacheFilesAreGoneAfterExit) {
  fs::path dir = ScratchDir("temp-cleanup");
  fs::create_directories(dir / "temp");
  RunResult result = RunSilentWithTemp(dir, dir / "temp");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(CountRuntimeTempFiles(dir / "temp"), 0);
}

TEST(TempDirectory, UnusableTempFallsBackToTheWindowsTempFolder) {
  fs::path dir = ScratchDir("temp-fallback");
  // Without the fallback the start-up would stop with the temporary-file
  // message and exit code 2 (see the next test).
  EXPECT_EQ(RunSilentWithTemp(dir, NotADirectory(dir)).exitCode, 0);
}

// Puts a file where the prefix's Windows Temp folder is, for one test.
class WindowsTempBlocked {
 public:
  WindowsTempBlocked()
      : temp_(WinePrefix() / "drive_c" / "windows" / "temp"), saved_(temp_.string() + ".saved") {
    fs::rename(temp_, saved_);
    WriteFileBytes(temp_, Bytes(1, 0));
  }
  ~WindowsTempBlocked() {
    fs::remove(temp_);
    fs::rename(saved_, temp_);
  }

 private:
  fs::path temp_;
  fs::path saved_;
};

TEST(TempDirectory, NoUsableTempDirectoryIsFatal) {
  fs::path dir = ScratchDir("temp-none");
  RunResult result;
  {
    WindowsTempBlocked blocked;
    result = RunSilentWithTemp(dir, NotADirectory(dir));
  }
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 2);
}

}  // namespace
}  // namespace kiln::e2e
