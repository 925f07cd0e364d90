// Installing onto a drive too small for the files: a 256 KiB tmpfs mounted
// on the host and given to the wine prefix as a drive letter. The write
// that fails on the full drive ends the silent run with exit code 2 and a
// message, also in the run log, that gives the system's reason; the file
// that stood where the failed one was going keeps its old contents, and
// nothing outside the target folder changes. Mounting needs root (or the
// right to mount): where the machine does not allow it the test is
// skipped and says so.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <random>
#include <string>

#include "tests/e2e/files_support.h"
#include "tests/e2e/wine_registry.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kListKeys = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class DiskFull : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ScratchDir("disk-full");
    drive_ = dir_ / "drive";
    fs::create_directories(drive_);
    if (mount("tmpfs", drive_.c_str(), "tmpfs", 0, "size=256k") != 0) {
      GTEST_SKIP() << "this machine does not let the test mount a small file system: "
                   << strerror(errno);
    }
    mounted_ = true;
    // Each architecture's run gets a letter of its own.
    letter_ = TestArch() == "i686" ? "r" : "q";
    link_ = WinePrefix() / "dosdevices" / (letter_ + ":");
    fs::remove(link_);
    fs::create_symlink(drive_, link_);
    product_ = "Kiln Disk Full " + TestArch();
    DeleteKey(kListKeys + product_);
  }
  void TearDown() override {
    if (!mounted_) return;
    fs::remove(link_);
    umount(drive_.c_str());
    DeleteKey(kListKeys + product_);
  }

  std::string product_, letter_;
  fs::path dir_, drive_, link_;
  bool mounted_ = false;
};

// Bytes that do not compress, so the installer stays honest about size.
std::string RandomText(size_t size) {
  std::mt19937 random(7);
  std::string text(size, '\0');
  for (char& c : text) c = char(random());
  return text;
}

TEST_F(DiskFull, TheFailedWriteSaysWhyAndLeavesTheOldFile) {
  MakeFile(dir_ / "app/a-small.txt", "small");
  MakeFile(dir_ / "app/big.bin", RandomText(600 * 1024));
  BuildUserProduct(dir_, product_);
  // An earlier version's file, and a folder of someone else's on the drive.
  MakeFile(drive_ / "app/big.bin", "the old version");
  MakeFile(drive_ / "other/kept.txt", "kept");
  fs::create_directories(dir_ / "temp");

  const fs::path log = dir_ / "install.log";
  RunOptions options{{"/S", "/LOG=" + WindowsPath(log), "/D=" + letter_ + ":\\app"}, {}, 60, false};
  options.windowsEnvironment = {{"TEMP", WindowsPath(dir_ / "temp")},
                                {"TMP", WindowsPath(dir_ / "temp")}};
  const RunResult run = RunWindowsProgram(dir_ / "setup.exe", options);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 2);

  const std::string text = FileText(log);
  // wine's words for the system's reason.
  EXPECT_NE(text.find("Error writing file: big.bin (Disk full)"), std::string::npos) << text;
  EXPECT_EQ(text.find("Error decompressing"), std::string::npos) << text;
  EXPECT_NE(text.find("Exit code 2: failed"), std::string::npos) << text;

  EXPECT_EQ(FileText(drive_ / "app/big.bin"), "the old version");
  EXPECT_EQ(FileText(drive_ / "app/a-small.txt"), "small");
  EXPECT_EQ(FileText(drive_ / "other/kept.txt"), "kept");
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(drive_))
    names.push_back(fs::relative(entry.path(), drive_).generic_string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"app", "app/a-small.txt", "app/big.bin", "other",
                                             "other/kept.txt"}));
  EXPECT_FALSE(KeyExists(std::string("HKCU\\") + kListKeys + product_));
  EXPECT_EQ(CountRuntimeTempFiles(dir_ / "temp"), 0);
}

}  // namespace
}  // namespace kiln::e2e
