// Writing the uninstaller from a silent installer: the patched stub and
// the uninstaller record byte for byte (through the fallback path when the
// first is relative, over a read-only file), a written uninstaller that
// passes its own integrity check and runs, and the failures that delete the
// file and count one error while the script goes on.
#include <gtest/gtest.h>

#include "builder/uninstaller.h"
#include "tests/e2e/files_support.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kUninstallerRan = 42;

// A data block whose script only reports that it ran.
builder::DataBlockInput UninstallerBlock() {
  return SectionBlock(Report(kUninstallerRan) + "  return\n");
}

std::string Write(const fs::path& path, const fs::path& fallback, const std::vector<Bytes>& records,
                  size_t patchIndex) {
  return "  write_uninstaller " + Quoted(path) + " " + Position(records, patchIndex) + " " +
         std::to_string(records[patchIndex].size()) + " " + Quoted(fallback) + "\n";
}

TEST(UninstallerWrite, PatchedStubThenRecordThroughTheFallbackPath) {
  fs::path dir = ScratchDir("uninstaller-write");
  // Inside the DOS stub's message, so that the patched stub still runs;
  // the two patches at 0x50 leave the later one's bytes there.
  std::vector<builder::StubPatch> patches = {
      {0x4E, TextBytes("kiln")}, {0x50, TextBytes("ABCDEF")}, {0x50, TextBytes("xy")}};
  const Bytes record = builder::UninstallerRecord(TestStub(), patches, UninstallerBlock());
  const Bytes expectedStub = builder::PatchedStub(TestStub(), patches);
  std::vector<Bytes> records = {builder::PatchRecord(patches), record};

  const fs::path target = dir / "out" / "uninstall.exe";
  MakeFile(target, "an old uninstaller");
  fs::permissions(target, fs::perms::owner_write, fs::perm_options::remove);
  std::string code = "  write_uninstaller \"un.exe\" " + Position(records, 0) + " " +
                     std::to_string(records[0].size()) + " " + Quoted(target) + "\n";
  code += Errors(0, 11) + Report(kPassed) + "  return\n";
  fs::path exe = WriteFilesInstaller(dir / "setup.exe", code, records);

  RunResult result = RunSilently(exe);
  ASSERT_FALSE(result.timedOut);
  ASSERT_EQ(result.exitCode, kPassed);
  Bytes written = ReadFileBytes(target);
  ASSERT_EQ(written.size(), expectedStub.size() + record.size());
  EXPECT_TRUE(Bytes(written.begin(), written.begin() + expectedStub.size()) == expectedStub)
      << "the stub differs";
  EXPECT_TRUE(Bytes(written.begin() + expectedStub.size(), written.end()) == record)
      << "the uninstaller record differs";
  EXPECT_EQ(std::string(written.begin() + 0x4E, written.begin() + 0x56), "kixyCDEF");

  RunResult uninstaller = RunSilently(target);
  ASSERT_FALSE(uninstaller.timedOut);
  EXPECT_EQ(uninstaller.exitCode, kUninstallerRan);
}

TEST(UninstallerWrite, FailuresDeleteTheFileAndCountOneError) {
  fs::path dir = ScratchDir("uninstaller-write-failures");
  std::vector<builder::StubPatch> good = {{0x4E, TextBytes("kiln")}};
  const Bytes record = builder::UninstallerRecord(TestStub(), good, UninstallerBlock());
  const size_t stubSize = builder::PatchedStub(TestStub(), good).size();
  // A patch one byte past the stub's end.
  const Bytes pastStub = builder::PatchRecord({{uint32_t(stubSize - 1), TextBytes("ab")}});
  // The last record: the stream ends where the uninstaller record should be.
  std::vector<Bytes> records = {pastStub, record, builder::PatchRecord(good)};

  const fs::path out = dir / "out";
  const fs::path unused = dir / "unused.exe";
  std::string code = Write(out / "past-stub.exe", unused, records, 0);
  code += Errors(1, 11);
  code += Write(out / "no-record.exe", unused, records, 2);
  code += Errors(1, 12);
  // A size short of the patch record's length would leave the stream
  // inside it, here at the list's closing zero, which would pass for an
  // empty uninstaller record: a file of the stub alone.
  code += "  write_uninstaller " + Quoted(out / "short-size.exe") + " " + Position(records, 2) +
          " " + std::to_string(records[2].size() - 4) + " " + Quoted(unused) + "\n";
  code += Errors(1, 14);
  // Nothing can be created inside a missing folder.
  code += Write(dir / "missing" / "un.exe", unused, records, 0);
  code += Errors(1, 13) + Report(kPassed) + "  return\n";
  fs::path exe = WriteFilesInstaller(dir / "setup.exe", code, records);
  fs::create_directories(out);

  RunResult result = RunSilently(exe);
  ASSERT_FALSE(result.timedOut);
  ASSERT_EQ(result.exitCode, kPassed);
  EXPECT_FALSE(fs::exists(out / "past-stub.exe"));
  EXPECT_FALSE(fs::exists(out / "no-record.exe"));
  EXPECT_FALSE(fs::exists(out / "short-size.exe"));
  EXPECT_FALSE(fs::exists(unused));
}

}  // namespace
}  // namespace kiln::e2e
