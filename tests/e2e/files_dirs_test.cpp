// Directories, renames and deletions in a silent installer: directories
// made level by level with failed levels counted, the output directory,
// moves now and at the next reboot, deletion by pattern, and directory
// removal by its flags.
#include <gtest/gtest.h>

#include "tests/e2e/files_support.h"
#include "tests/e2e/wine_registry.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

TEST(FilesDirectories, CreateDirCountsTheLevelsThatFail) {
  fs::path dir = ScratchDir("files-create-dir");
  MakeFile(dir / "blocker");
  MakeFile(dir / "out" / "marker.txt");
  const std::string made = Quoted(dir / "made" / "a" / "b");
  std::string code;
  code += "  create_dir " + made + " 0\n" + Errors(0, 11);
  // Every level exists now; the trailing backslash is cleaned away.
  code += "  create_dir " + Quoted(dir / "made" / "a" / "b", "\\") + " 0\n" + Errors(0, 12);
  // No root: nothing is made, nothing fails.
  code += "  create_dir \"relative\\dir\" 0\n" + Errors(0, 13);
  // The file, and each level below it.
  code += "  create_dir " + Quoted(dir / "blocker" / "a" / "b") + " 0\n" + Errors(3, 14);
  // The output directory becomes the current one as well.
  code += "  create_dir " + Quoted(dir / "out") + " 1\n" + Errors(0, 15);
  code += Check("$OUTDIR", WindowsPath(dir / "out"), 16);
  code += "  if_file_exists \"marker.txt\" found_marker 0\n" + Report(17) + "  return\n";
  code += "found_marker:\n" + Report(kPassed) + "  return\n";
  RunResult result = RunSilently(WriteFilesInstaller(dir / "setup.exe", code));
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, kPassed);
  EXPECT_TRUE(fs::is_directory(dir / "made" / "a" / "b"));
  EXPECT_TRUE(fs::is_regular_file(dir / "blocker"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "relative"));
}

TEST(FilesDirectories, RenameMovesNowOrAtTheNextReboot) {
  fs::path dir = ScratchDir("files-rename");
  MakeFile(dir / "a.txt", "a");
  MakeFile(dir / "taken.txt", "taken");
  MakeFile(dir / "in the way.txt", "in the way");
  PendingRenames pending;
  const std::string taken = Quoted(dir / "taken.txt");
  const std::string inTheWay = Quoted(dir / "in the way.txt");
  std::string code;
  code += "  rename " + Quoted(dir / "a.txt") + " " + Quoted(dir / "b.txt") + " 0 \"a.txt\"\n";
  code += Errors(0, 11);
  // The destination exists: no move now, and none later without p2.
  code += "  rename " + taken + " " + inTheWay + " 0 \"\"\n" + Errors(1, 12);
  code += "  get_flag $1 rebootNeeded\n" + Check("$1", "0", 13);
  // A missing source is not scheduled either.
  code += "  rename " + Quoted(dir / "missing.txt") + " " + Quoted(dir / "c.txt") + " 1 \"\"\n";
  code += Errors(1, 14) + "  get_flag $1 rebootNeeded\n" + Check("$1", "0", 15);
  // With p2 the move waits for the reboot, with no error.
  code += "  rename " + taken + " " + inTheWay + " 1 \"\"\n" + Errors(0, 16);
  code += "  get_flag $1 rebootNeeded\n" + Check("$1", "1", 17);
  code += Report(kPassed) + "  return\n";
  RunResult result = RunSilently(WriteFilesInstaller(dir / "setup.exe", code));
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, kPassed);
  EXPECT_EQ(FileText(dir / "b.txt"), "a");
  EXPECT_FALSE(fs::exists(dir / "a.txt"));
  EXPECT_EQ(FileText(dir / "taken.txt"), "taken") << "nothing moves before the reboot";
  EXPECT_EQ(FileText(dir / "in the way.txt"), "in the way");
  EXPECT_FALSE(fs::exists(dir / "c.txt"));
  EXPECT_FALSE(fs::exists(dir / "wininit.ini")) << "MoveFileExA took the scheduled move";
}

TEST(FilesDirectories, DeleteFileAndRemoveDirFollowTheirFlags) {
  fs::path dir = ScratchDir("files-delete");
  for (const char* name : {"a.tmp", "b.TMP", "keep.txt", "sub.tmp/inner.tmp"})
    MakeFile(dir / "pattern" / name);
  MakeFile(dir / "r1" / "f.txt");
  fs::create_directories(dir / "r1empty");
  MakeFile(dir / "r3" / "f.txt");
  MakeFile(dir / "r3" / "deep" / "deeper" / "g.txt");
  MakeFile(dir / "r5" / "f.txt");
  MakeFile(dir / "plain8.txt");
  PendingRenames pending;
  std::string code;
  code += "  delete_file " + Quoted(dir / "pattern", "\\*.tmp") + " 0\n" + Errors(0, 11);
  // Not recursive: a directory with contents stays, one error.
  code += "  remove_dir " + Quoted(dir / "r1") + " 1\n" + Errors(1, 12);
  code += "  remove_dir " + Quoted(dir / "r1empty") + " 1\n" + Errors(0, 13);
  code += "  remove_dir " + Quoted(dir / "r3") + " 3\n" + Errors(0, 14);
  // At reboot: the directory that cannot go now is scheduled instead.
  code += "  remove_dir " + Quoted(dir / "r5") + " 5\n" + Errors(0, 15);
  code += "  get_flag $1 rebootNeeded\n" + Check("$1", "1", 16);
  // Plain: one DeleteFileA, which takes a file and fails on a directory
  // or a missing file.
  code += "  remove_dir " + Quoted(dir / "plain8.txt") + " 8\n" + Errors(0, 17);
  code += "  remove_dir " + Quoted(dir / "r1") + " 8\n";
  code += "  delete_file " + Quoted(dir / "plain8.txt") + " 8\n" + Errors(2, 18);
  // A missing directory is nothing to remove.
  code += "  remove_dir " + Quoted(dir / "gone") + " 3\n" + Errors(0, 19);
  code += Report(kPassed) + "  return\n";
  RunResult result = RunSilently(WriteFilesInstaller(dir / "setup.exe", code));
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, kPassed);
  EXPECT_FALSE(fs::exists(dir / "pattern" / "a.tmp"));
  EXPECT_FALSE(fs::exists(dir / "pattern" / "b.TMP"));
  EXPECT_TRUE(fs::exists(dir / "pattern" / "keep.txt"));
  EXPECT_TRUE(fs::exists(dir / "pattern" / "sub.tmp" / "inner.tmp"));
  EXPECT_TRUE(fs::exists(dir / "r1" / "f.txt"));
  EXPECT_FALSE(fs::exists(dir / "r1empty"));
  EXPECT_FALSE(fs::exists(dir / "r3"));
  EXPECT_TRUE(fs::exists(dir / "r5" / "f.txt"));
  EXPECT_FALSE(fs::exists(dir / "plain8.txt"));
}

}  // namespace
}  // namespace kiln::e2e
