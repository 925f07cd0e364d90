// File extraction in silent installers: records copied byte for byte in
// any order, the stored time, relative targets, the overwrite modes over
// existing and missing targets, the prompt's silent answers, and the fatal
// end of an extraction whose record is not there.
#include <gtest/gtest.h>

#include "tests/e2e/files_support.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kStoredTime = 1234567890;  // 2009-02-13 23:31:30 UTC
constexpr int64_t kDay = 86400;

// Mode words whose prompt (MB_ABORTRETRYIGNORE) has a silent answer in
// bits 24-31: IDIGNORE (5) and IDABORT (3).
constexpr uint32_t kAbortRetryIgnore = 0x2;
const std::string kIgnoreSilently = std::to_string((5u << 24) | (kAbortRetryIgnore << 3));
const std::string kAbortSilently = std::to_string((3u << 24) | (kAbortRetryIgnore << 3));

TEST(FilesExtract, RecordsArriveByteExactInAnyOrder) {
  fs::path dir = ScratchDir("files-extract-records");
  // Far more than one 16 KB input piece or 32 KB output piece, and
  // incompressible, so that the stream is about as long as the file.
  std::vector<Bytes> records = {
      {}, {0x5A}, RandomBytes((3u << 20) + 12345, 7), TextBytes("the last record\r\n")};
  const FileTime stored = FileTime::FromUnix(kStoredTime);
  const fs::path out = dir / "out";
  std::string code = "  create_dir " + Quoted(out) + " 1\n";
  // The last record first: the ones before it are decoded on the way and
  // read back from the cache afterwards.
  code += "  extract_file 0 \"last.txt\" " + Position(records, 3) + " -1 -1\n";
  code += "  extract_file 0 " + Quoted(out / "empty.bin") + " " + Position(records, 0) + " -1 -1\n";
  code += "  extract_file 0 \"sub\\..\\one.bin\" " + Position(records, 1) + " -1 -1\n";
  code += "  extract_file 0 \"big.bin\" " + Position(records, 2) + " " + stored.RawLow() + " " +
          stored.RawHigh() + "\n";
  code += "  extract_file 0 \"again.txt\" " + Position(records, 3) + " -1 -1\n";
  code += "  get_file_time $1 $2 \"$OUTDIR\\big.bin\"\n";
  code += Check("$1", stored.ShownHigh(), 11) + Check("$2", stored.ShownLow(), 12);
  code += Errors(0, 13) + Report(kPassed) + "  return\n";
  fs::path exe = WriteFilesInstaller(dir / "setup.exe", code, records);
  fs::create_directories(out / "sub");

  RunResult result = RunSilently(exe);
  ASSERT_FALSE(result.timedOut);
  ASSERT_EQ(result.exitCode, kPassed);
  EXPECT_EQ(ReadFileBytes(out / "last.txt"), records[3]);
  EXPECT_EQ(ReadFileBytes(out / "empty.bin"), records[0]);
  EXPECT_EQ(ReadFileBytes(out / "one.bin"), records[1]);
  EXPECT_TRUE(ReadFileBytes(out / "big.bin") == records[2]) << "the big record differs";
  EXPECT_EQ(ReadFileBytes(out / "again.txt"), records[3]);
  EXPECT_EQ(ModificationTime(out / "big.bin"), kStoredTime);
  EXPECT_FALSE(fs::exists(dir / "last.txt")) << "relative names join $OUTDIR";
}

// One target per case; "old" is what the host put there, "new" the record.
TEST(FilesExtract, OverwriteModesKeepOrReplaceTheTarget) {
  fs::path dir = ScratchDir("files-extract-modes");
  std::vector<Bytes> records = {TextBytes("new")};
  const FileTime stored = FileTime::FromUnix(kStoredTime);
  struct Target {
    const char* name;
    int64_t time;  // 0: no file beforehand
    const char* mode;
    bool withTime;
    const char* after;
  } targets[] = {
      {"keep1.txt", kStoredTime - kDay, "1", true, "old"},
      {"new1.txt", 0, "1", true, "new"},
      {"older3.txt", kStoredTime - kDay, "3", true, "new"},
      {"equal3.txt", kStoredTime, "3", true, "old"},
      {"newer3.txt", kStoredTime + kDay, "3", true, "old"},
      {"missing3.txt", 0, "3", true, "new"},
      {"older4.txt", kStoredTime - kDay, "4", true, "new"},
      {"equal4.txt", kStoredTime, "4", true, "old"},
      {"newer4.txt", kStoredTime + kDay, "4", true, "new"},
      {"missing4.txt", 0, "4", true, "new"},
      {"newer7.txt", kStoredTime + kDay, "7", true, "old"},
      {"newer6.txt", kStoredTime + kDay, "6", true, "new"},
      // Without a stored time every existing file counts as older.
      {"untimed3.txt", kStoredTime + kDay, "3", false, "new"},
      {"untimed4.txt", kStoredTime, "4", false, "new"},
      {"readonly0.txt", kStoredTime, "0", true, "new"},
      {"hidden0.txt", kStoredTime, "0", true, "new"},
  };
  std::string code;
  code += "  set_file_attributes " + Quoted(dir / "readonly0.txt") + " 1\n";
  code += "  set_file_attributes " + Quoted(dir / "hidden0.txt") + " 2\n" + Errors(0, 11);
  for (const Target& t : targets) {
    if (t.time) {
      WriteFileBytes(dir / t.name, TextBytes("old"));
      ASSERT_TRUE(SetModificationTime(dir / t.name, t.time));
    }
    code += std::string("  extract_file ") + t.mode + " " + Quoted(dir / t.name) + " 0 " +
            (t.withTime ? stored.RawLow() + " " + stored.RawHigh() : "-1 -1") + "\n";
  }
  // Kept files are no error in any mode but 2.
  code += Errors(0, 12);
  // A directory in the way cannot be opened as a file.
  fs::create_directories(dir / "busy2");
  fs::create_directories(dir / "busy0");
  code += "  extract_file 2 " + Quoted(dir / "busy2") + " 0 -1 -1\n" + Errors(1, 13);
  // The silent ignore: one error, the next instruction, variable 0 kept.
  code += "  assign_string $0 \"unchanged\"\n";
  code += "  extract_file " + kIgnoreSilently + " " + Quoted(dir / "busy0") +
          " 0 -1 -1 \"Cannot write $0\"\n";
  code += Errors(1, 14) + Check("$0", "unchanged", 15);
  code += Report(kPassed) + "  return\n";
  fs::path exe = WriteFilesInstaller(dir / "setup.exe", code, records);

  RunResult result = RunSilently(exe);
  ASSERT_FALSE(result.timedOut);
  ASSERT_EQ(result.exitCode, kPassed);
  for (const Target& t : targets) {
    EXPECT_EQ(FileText(dir / t.name), t.after) << t.name;
    if (std::string(t.after) == "new" && t.withTime) {
      EXPECT_EQ(ModificationTime(dir / t.name), kStoredTime) << t.name;
    }
  }
  // Mode 0 clears the read-only attribute (wine shows it as the missing
  // write permission), and the open keeps the hidden one.
  EXPECT_TRUE(IsWritable(dir / "readonly0.txt"));
  EXPECT_EQ(DosAttributes(dir / "hidden0.txt") & 0x2, 0x2u);
  EXPECT_TRUE(fs::is_directory(dir / "busy2"));
  EXPECT_TRUE(fs::is_directory(dir / "busy0"));
}

// Both aborts end the install run: the instruction after them never sets
// its exit code, and the launch ends with 2. What was extracted before
// stays; the new target of a record that is not there does not.
TEST(FilesExtract, AMissingRecordOrAnAbortingAnswerEndsTheRun) {
  struct Case {
    const char* name;
    const char* modeWord;
    const char* position;
  } cases[] = {
      {"past-end", "0", "1048576"},
      {"abort-answer", kAbortSilently.c_str(), "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = ScratchDir(std::string("files-extract-") + c.name);
    const bool pastEnd = std::string(c.name) == "past-end";
    // A directory in the way makes the prompt's case ask.
    if (!pastEnd) fs::create_directories(dir / "target");
    std::string code = "  extract_file 0 " + Quoted(dir / "before.txt") + " 0 -1 -1\n" +
                       "  extract_file " + c.modeWord + " " + Quoted(dir / "target") + " " +
                       c.position + " -1 -1 \"Cannot write $0\"\n" + Report(7) + "  return\n";
    fs::path exe = WriteFilesInstaller(dir / "setup.exe", code, {TextBytes("before")});
    RunResult result = RunSilently(exe);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(FileText(dir / "before.txt"), "before");
    if (pastEnd) {
      EXPECT_FALSE(fs::exists(dir / "target")) << "a new file that failed is not left";
    } else {
      EXPECT_TRUE(fs::is_directory(dir / "target"));
    }
  }
}

}  // namespace
}  // namespace kiln::e2e
