// Start-up of real installers under wine64: finding the data block, the
// CRC rule, the command-line switches that affect it, and the fatal path.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "format/datablock_format.h"
#include "format/script_image.h"
#include "tests/e2e/e2e_support.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

// Every rejected case in this file expects this one exit code, so a case shows that the installer
// refused, not which check refused it.
constexpr int kDamaged = 2;

// A minimal valid block: `flags` takes DBF_ bits, and the single record is 100 filler bytes.
builder::DataBlockInput BlockInput(uint32_t flags) {
  builder::DataBlockInput input;
  input.flags = flags;
  input.scriptImage = MinimalScriptImage();
  input.records = {Bytes(100, 0x5A)};
  return input;
}

// The stub's size rounded up to a multiple of 512, where the block's header starts: 1000 gives
// 1024, and 1024 stays 1024.
size_t HeaderOffset() { return (TestStub().size() + 511) / 512 * 512; }

// `damage` edits the finished file, so the stored CRC goes stale unless the edit calls RefreshCrc;
// null leaves the file as built.
struct IntegrityCase {
  const char* name;
  uint32_t flags;
  std::function<void(Bytes&)> damage;
  std::vector<std::string> arguments;
  int expectedExit;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const IntegrityCase& c, std::ostream* out) { *out << c.name; }

// Byte 200 lies in the stub, ahead of the header, so the block itself stays intact and only the
// CRC disagrees.
void FlipStubByte(Bytes& file) { file[200] ^= 0x01; }

// /NCRC excuses a wrong CRC but not a block that is cut short. SilentFlagInHeader passes no /S, so
// only the header's flag can keep a box from holding the run until the timeout.
std::vector<IntegrityCase> IntegrityCases() {
  return {
      {"Valid", 0, nullptr, {}, 0},
      {"ValidSilent", 0, nullptr, {"/S"}, 0},
      {"HeaderNotOnBoundary",
       0,
       [](Bytes& f) {
         // 100 extra bytes push the header off its 512-byte boundary; the refreshed CRC keeps a
         // mismatch from being the reason for the exit code.
         f.insert(f.begin() + static_cast<long>(HeaderOffset()), 100, 0);
         RefreshCrc(f);
       },
       {"/S"},
       kDamaged},
      {"CrcMismatch", 0, FlipStubByte, {"/S"}, kDamaged},
      {"CrcMismatchIgnoredWithNcrc", 0, FlipStubByte, {"/NCRC", "/S"}, 0},
      {"ForceCrcOverridesNcrc", DBF_FORCE_CRC, FlipStubByte, {"/NCRC", "/S"}, kDamaged},
      {"AppendedByte", 0, [](Bytes& f) { f.push_back(0); }, {"/S"}, kDamaged},
      {"AppendedByteIgnoredWithNcrc", 0, [](Bytes& f) { f.push_back(0); }, {"/S", "/NCRC"}, 0},
      {"BlockWithoutCrc", DBF_NO_CRC, nullptr, {"/S"}, 0},
      {"BlockWithoutCrcIsNotVerified", DBF_NO_CRC, FlipStubByte, {"/S"}, 0},
      {"BlockWithoutCrcForced", DBF_NO_CRC | DBF_FORCE_CRC, FlipStubByte, {"/S"}, kDamaged},
      {"CutShort", 0, [](Bytes& f) { f.resize(f.size() - 10); }, {"/S"}, kDamaged},
      {"CutShortWithoutCheck",
       0,
       [](Bytes& f) { f.resize(f.size() - 10); },
       {"/S", "/NCRC"},
       kDamaged},
      {"BadPropertiesByte",
       0,
       [](Bytes& f) {
         // The first byte after the header.
         f[HeaderOffset() + sizeof(DataBlockHeader)] = 225;
         RefreshCrc(f);
       },
       {"/S"},
       kDamaged},
      {"ImageSizeDisagreesWithRecord",
       0,
       [](Bytes& f) {
         // Changes only the field's lowest byte; even 255 wrapping to 0 leaves a different size.
         f[HeaderOffset() + offsetof(DataBlockHeader, scriptImageSize)] += 1;
         RefreshCrc(f);
       },
       {"/S"},
       kDamaged},
      {"NoHeaderAtAll", 0, [](Bytes& f) { f = TestStub(); }, {"/S"}, kDamaged},
      {"SilentFlagInHeader", DBF_SILENT, FlipStubByte, {}, kDamaged},
  };
}

class IntegrityTest : public testing::TestWithParam<IntegrityCase> {};

TEST_P(IntegrityTest, ExitCodeFollowsTheDataBlock) {
  const IntegrityCase& c = GetParam();
  fs::path dir = ScratchDir(std::string("integrity-") + c.name);
  Bytes file = builder::BuildInstaller(TestStub(), BlockInput(c.flags));
  // Calling an empty std::function would throw.
  if (c.damage) c.damage(file);
  WriteFileBytes(dir / "setup.exe", file);

  RunOptions options;
  options.arguments = c.arguments;
  // A fatal error in a silent run must not wait for anyone: a box would
  // hold the process until the timeout.
  options.timeoutSeconds = 30;
  RunResult result = RunWindowsProgram(dir / "setup.exe", options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, c.expectedExit);
}

INSTANTIATE_TEST_SUITE_P(Installers, IntegrityTest, testing::ValuesIn(IntegrityCases()),
                         [](const testing::TestParamInfo<IntegrityCase>& info) {
                           // The name also goes into the scratch directory's name, so keep it
                           // unique and alphanumeric.
                           return std::string(info.param.name);
                         });

// The image is damaged before the installer is built around it, unlike the cases above, which edit
// the finished file.
TEST(Integrity, DamagedScriptImageIsRejected) {
  fs::path dir = ScratchDir("integrity-damaged-image");
  builder::DataBlockInput input = BlockInput(0);
  // A language table smaller than its own fixed head.
  uint32_t tooSmall = 4;
  std::memcpy(input.scriptImage.data() + offsetof(ScriptHeader, languageTableSize), &tooSmall, 4);
  WriteInstaller(dir / "setup.exe", input);
  RunOptions options;
  options.arguments = {"/S"};
  EXPECT_EQ(RunWindowsProgram(dir / "setup.exe", options).exitCode, kDamaged);
}

}  // namespace
}  // namespace kiln::e2e
