// A sample of the corruption sweep on the real stub: single changed bytes
// spread over a small installer's data block, run silently. With the
// integrity check every one ends with exit code 2 and the damaged-installer
// message in the run log; with /NCRC the runtime meets the changed bytes
// itself and ends with 0 or 2, in time, writing nothing outside the run's
// own folders. The whole sweep runs natively (datablock_corruption_sweep).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "tests/e2e/files_support.h"
#include "tests/e2e/wine_registry.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kSamples = 12;

// What lies in `dir` and below, as relative paths.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(entry.path(), dir).generic_string());
  return names;
}

TEST(CorruptionSample, ChangedBytesAreDamageOrARunThatStaysInItsFolders) {
  const fs::path dir = ScratchDir("corruption-sample");
  MakeFile(dir / "app/readme.txt", "Read me first.");
  MakeFile(dir / "app/data.bin", std::string(3000, 'a') + std::string(2000, 'b'));
  const std::string product = "Kiln Corruption Sample " + TestArch();
  const std::string listEntry =
      "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
  BuildUserProduct(dir, product);
  const Bytes good = ReadFileBytes(dir / "setup.exe");
  const size_t blockStart = TestStub().size();
  ASSERT_LT(blockStart, good.size());
  fs::remove_all(dir / "app");
  fs::remove(dir / "setup.toml");

  for (int sample = 0; sample < kSamples; ++sample) {
    const size_t at = blockStart + (good.size() - blockStart - 1) * size_t(sample) / (kSamples - 1);
    SCOPED_TRACE("byte " + std::to_string(at));
    Bytes file = good;
    file[at] ^= 0x5A;
    const fs::path run = dir / ("run-" + std::to_string(sample));
    fs::create_directories(run / "temp");
    WriteFileBytes(run / "setup.exe", file);
    for (const bool checked : {true, false}) {
      const fs::path log = run / "install.log";
      fs::remove(log);
      RunOptions options{
          {"/S", "/LOG=" + WindowsPath(log), "/D=" + WindowsPath(run / "target")}, {}, 60, false};
      if (!checked) options.arguments.insert(options.arguments.begin(), "/NCRC");
      options.windowsEnvironment = {{"TEMP", WindowsPath(run / "temp")},
                                    {"TMP", WindowsPath(run / "temp")}};
      const RunResult result = RunWindowsProgram(run / "setup.exe", options);
      ASSERT_FALSE(result.timedOut);
      const std::string text = FileText(log);
      if (checked) {
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(text.find(InCodePage936("程序已经损坏")), std::string::npos) << text;
        EXPECT_FALSE(fs::exists(run / "target"));
      } else {
        EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 2) << result.exitCode;
      }
      for (const std::string& name : Listing(run)) {
        const bool inside = name == "setup.exe" || name == "install.log" || name == "temp" ||
                            name.rfind("target", 0) == 0;
        EXPECT_TRUE(inside) << name;
      }
      EXPECT_EQ(CountRuntimeTempFiles(run / "temp"), 0);
      // A run that went through wrote the product's entry: the one change
      // outside the folders that it may make.
      DeleteKey(listEntry);
    }
  }
}

}  // namespace
}  // namespace kiln::e2e
