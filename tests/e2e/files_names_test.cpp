// Names, times, versions and copies in a silent installer: full and short
// paths, the system's search order, temporary files, last-write times,
// version blocks, attributes, existence tests and shell copies.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/e2e/files_support.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

// dwFileVersionMS and dwFileVersionLS of the first VS_FIXEDFILEINFO in
// `image`, found by its signature, as signed decimal texts.
std::pair<std::string, std::string> FixedFileVersion(const Bytes& image) {
  const uint8_t signature[] = {0xBD, 0x04, 0xEF, 0xFE};
  for (size_t i = 0; i + 16 <= image.size(); i += 4) {
    if (std::memcmp(&image[i], signature, 4) != 0) continue;
    auto word = [&](size_t at) {
      return int32_t(uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 |
                     uint32_t(image[at + 2]) << 16 | uint32_t(image[at + 3]) << 24);
    };
    return {std::to_string(word(i + 8)), std::to_string(word(i + 12))};
  }
  return {};
}

TEST(FilesNames, FullShortAndSearchedNamesAndTemporaryFiles) {
  fs::path dir = ScratchDir("files-names");
  MakeFile(dir / "MixedCase Long Name.txt");
  const std::string longName = WindowsPath(dir / "MixedCase Long Name.txt");
  const std::string mixed = Quoted(dir, "\\mixedcase long name.TXT");
  const std::string missing = Quoted(dir, "\\missing.txt");
  std::string code;
  // The final element as the directory spells it.
  code += "  get_full_path " + mixed + " $1 1\n" + Check("$1", longName, 11);
  // The short form names the same file by another name, whose long form
  // ends in the file's own name again.
  code += "  get_full_path " + mixed + " $2 0\n";
  code += "  strcmp $1 $2 bad_short 0 0\n";
  code += "  if_file_exists $2 0 bad_short\n";
  code += "  get_full_path $2 $3 1\n";
  code += "  assign_string $3 $3 \"\" -24\n" + Check("$3", "\\MixedCase Long Name.txt", 12);
  code += Errors(0, 13);
  // A missing file empties the variable, in both forms.
  code += "  assign_string $4 \"old\"\n  get_full_path " + missing + " $4 1\n";
  code += Check("$4", "", 14) + Errors(1, 15);
  code += "  assign_string $4 \"old\"\n  get_full_path " + missing + " $4 0\n";
  code += Check("$4", "", 16) + Errors(1, 17);
  // The installer's own folder comes first in the search order, before
  // the system folder.
  code += "  search_path $5 \"setup.exe\"\n" + Check("$5", "$EXEPATH", 18, LetterCase::kIgnored);
  code += "  search_path $5 \"notepad.exe\"\n" +
          Check("$5", "$SYSDIR\\notepad.exe", 19, LetterCase::kIgnored);
  code += Errors(0, 20);
  code += "  search_path $5 \"kiln-no-such-program.exe\"\n" + Check("$5", "", 21) + Errors(1, 22);
  // A new empty file, and none in a folder that is not there.
  code += "  get_temp_file_name $6 " + Quoted(dir) + "\n  if_file_exists $6 0 bad_temp\n";
  code += Errors(0, 24);
  code += "  get_temp_file_name $7 " + Quoted(dir, "\\no folder") + "\n";
  code += Check("$7", "", 25) + Errors(1, 26);
  code += Report(kPassed) + "  return\n";
  code += "bad_short:\n" + Report(12) + "  return\n";
  code += "bad_temp:\n" + Report(23) + "  return\n";
  RunResult result = RunSilently(WriteFilesInstaller(dir / "setup.exe", code));
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, kPassed);
  int temporaryFiles = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("kv", 0) == 0 && entry.path().extension() == ".tmp") {
      ++temporaryFiles;
      EXPECT_EQ(fs::file_size(entry.path()), 0u);
    }
  }
  EXPECT_EQ(temporaryFiles, 1);
}

TEST(FilesNames, TimesVersionsAttributesExistenceAndCopies) {
  fs::path dir = ScratchDir("files-times");
  constexpr int64_t kTime = 1600000000;  // 2020-09-13 12:26:40 UTC
  MakeFile(dir / "plain.txt", "plain");
  ASSERT_TRUE(SetModificationTime(dir / "plain.txt", kTime));
  MakeFile(dir / "src" / "one.txt", "one");
  MakeFile(dir / "src" / "two.txt", "two");
  MakeFile(dir / "src" / "skip.dat", "skip");
  const FileTime time = FileTime::FromUnix(kTime);
  const auto [versionHigh, versionLow] = FixedFileVersion(TestStub());
  ASSERT_FALSE(versionHigh.empty()) << "the stub has a version block";
  // FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI,
  // with bits above the low 16 that must not reach the shell.
  const std::string copyFlags = std::to_string(0x4 | 0x10 | 0x200 | 0x400 | 0x10000);
  const std::string plain = Quoted(dir, "\\plain.txt");
  std::string code;
  code += "  get_file_time $1 $2 " + Quoted(dir, "\\pl*.txt") + "\n";
  code += Check("$1", time.ShownHigh(), 11) + Check("$2", time.ShownLow(), 12) + Errors(0, 13);
  code += "  get_file_time $1 $2 " + Quoted(dir, "\\missing*") + "\n";
  code += Check("$1", "", 14) + Check("$2", "", 15) + Errors(1, 16);
  // The installer carries the stub's version block.
  code += "  get_file_version $3 $4 $EXEPATH\n";
  code += Check("$3", versionHigh, 17) + Check("$4", versionLow, 18) + Errors(0, 19);
  code += "  get_file_version $3 $4 " + plain + "\n";
  code += Check("$3", "", 20) + Check("$4", "", 21) + Errors(1, 22);
  // Files, directories and patterns count; a pattern that matches nothing
  // does not.
  code += "  if_file_exists " + plain + " 0 wrong_match\n";
  code += "  if_file_exists " + Quoted(dir, "\\src") + " 0 wrong_match\n";
  code += "  if_file_exists " + Quoted(dir, "\\src\\*.dat") + " 0 wrong_match\n";
  code += "  if_file_exists " + Quoted(dir, "\\src\\*.exe") + " wrong_match 0\n";
  code += Errors(0, 24);
  // FILE_ATTRIBUTE_READONLY, and a path that is not there.
  code += "  set_file_attributes " + plain + " 1\n" + Errors(0, 25);
  code += "  set_file_attributes " + Quoted(dir, "\\missing.txt") + " 0x80\n" + Errors(1, 26);
  // The shell copies what the pattern matches into a new folder.
  code += "  copy_files " + Quoted(dir, "\\src\\*.txt") + " " + Quoted(dir, "\\dst") + " " +
          copyFlags + " \"Copying\"\n" + Errors(0, 27);
  code += "  copy_files " + Quoted(dir, "\\nosrc\\*.txt") + " " + Quoted(dir, "\\dst2") + " " +
          copyFlags + " \"Copying\"\n" + Errors(1, 28);
  code += Report(kPassed) + "  return\n";
  code += "wrong_match:\n" + Report(23) + "  return\n";
  RunResult result = RunSilently(WriteFilesInstaller(dir / "setup.exe", code));
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, kPassed);
  EXPECT_FALSE(IsWritable(dir / "plain.txt")) << "read-only shows as no write permission";
  EXPECT_EQ(FileText(dir / "dst" / "one.txt"), "one");
  EXPECT_EQ(FileText(dir / "dst" / "two.txt"), "two");
  EXPECT_FALSE(fs::exists(dir / "dst" / "skip.dat"));
  EXPECT_FALSE(fs::exists(dir / "dst2"));
}

}  // namespace
}  // namespace kiln::e2e
