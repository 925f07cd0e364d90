// DeletePath on a scratch tree: patterns, directories with and without
// their contents, the plain delete, the reboot fallback, the refusal of
// paths that are no valid installation directory, and links in a tree.
#include "script/delete_path.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "startup/process_entry.h"
#include "tests/windows/rename_fixture.h"

namespace kiln::test {
namespace {

class DeletePathTest : public RemovalTest {
 protected:
  // DeletePath works in and changes a buffer of its own.
  static void Delete(const std::string& path, uint32_t flags) {
    static char buffer[kTextSize];
    CopyString(buffer, path.c_str());
    DeletePath(buffer, flags);
  }
  static size_t CountLines(const std::string& prefix) {
    return size_t(
        std::count_if(CapturedLines.begin(), CapturedLines.end(),
                      [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
  }

  // A directory link at `link` to `target`: a Windows symbolic link, or
  // under wine (whose CreateSymbolicLinkA creates nothing) a host symbolic
  // link, which wine shows as a directory reparse point. False when
  // neither can be made.
  bool MakeDirectoryLink(const std::string& link, const std::string& target) {
    CreateSymbolicLinkA(
        Path(link).c_str(), Path(target).c_str(),
        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    if (!IsDirectoryLink(link)) {
      std::string unixTarget = UnixPath(Path(target));
      std::string unixLink = UnixPath(Path(link));
      if (unixTarget.empty() || unixLink.empty()) return false;
      if (!RunUnix("Z:\\bin\\ln -s \"" + unixTarget + "\" \"" + unixLink + "\"")) return false;
    }
    // Wine's handle of a host process may end before the process does.
    for (int tries = 0; tries < 100 && !IsDirectoryLink(link); ++tries) Sleep(50);
    return IsDirectoryLink(link);
  }
  bool IsDirectoryLink(const std::string& relative) const {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(Path(relative).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    DWORD both = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return (found.dwFileAttributes & both) == both;
  }
};

class PatternFlags : public DeletePathTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(PatternFlags, DeletesMatchingFilesOnly) {
  MakeDir("d");
  MakeFile("d\\a.tmp", FILE_ATTRIBUTE_READONLY);
  MakeFile("d\\b.tmp");
  MakeFile("d\\c.txt");
  MakeDir("d\\sub.tmp");
  MakeFile("d\\sub.tmp\\x.tmp");

  Delete(Path("d\\*.tmp"), GetParam());

  EXPECT_FALSE(Exists("d\\a.tmp")) << "read-only is cleared first";
  EXPECT_FALSE(Exists("d\\b.tmp"));
  EXPECT_TRUE(Exists("d\\c.txt"));
  EXPECT_TRUE(Exists("d\\sub.tmp\\x.tmp")) << "a matching directory is left alone";
  EXPECT_EQ(Errors(), 0);
  std::vector<std::string> lines = CapturedLines;
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"deleted " + Path("d\\a.tmp"),
                                             "deleted " + Path("d\\b.tmp")}));
}

// The recursive bit means nothing without directory mode.
INSTANTIATE_TEST_SUITE_P(Flags, PatternFlags,
                         ::testing::Values(0u, DELETE_RECURSIVE, DELETE_AT_REBOOT));

TEST_F(DeletePathTest, NothingThereIsNoError) {
  MakeDir("d");
  MakeFile("d\\keep.txt");
  Delete(Path("d\\*.none"), 0);
  Delete(Path("d\\missing.txt"), 0);
  Delete(Path("missing\\*.*"), 0);
  Delete(Path("missing"), DELETE_DIRECTORY);
  Delete(Path("missing"), DELETE_DIRECTORY | DELETE_RECURSIVE | DELETE_AT_REBOOT);
  EXPECT_EQ(Errors(), 0);
  EXPECT_EQ(RebootNeeded(), 0);
  EXPECT_TRUE(CapturedLines.empty());
  EXPECT_TRUE(Exists("d\\keep.txt"));
}

TEST_F(DeletePathTest, EmptyDirectoryIsRemovedWithoutRecursion) {
  MakeDir("e");
  Delete(Path("e"), DELETE_DIRECTORY);
  EXPECT_FALSE(Exists("e"));
  EXPECT_EQ(Errors(), 0);
  EXPECT_EQ(CapturedLines, std::vector<std::string>{"removed " + Path("e") + "\\"});
}

TEST_F(DeletePathTest, NonEmptyDirectoryWithoutRecursionFailsOnce) {
  MakeDir("d");
  MakeFile("d\\f.txt");
  Delete(Path("d"), DELETE_DIRECTORY);
  EXPECT_EQ(Errors(), 1);
  EXPECT_EQ(RebootNeeded(), 0);
  EXPECT_TRUE(Exists("d\\f.txt"));
  EXPECT_TRUE(CapturedLines.empty());
}

TEST_F(DeletePathTest, NonEmptyDirectoryIsScheduledWithTheRebootBit) {
  WithoutMoveFileEx();
  MakeDir("d");
  MakeFile("d\\f.txt");
  Delete(Path("d"), DELETE_DIRECTORY | DELETE_AT_REBOOT);
  EXPECT_EQ(Errors(), 0);
  EXPECT_EQ(RebootNeeded(), 1);
  EXPECT_TRUE(Exists("d\\f.txt"));
  std::string directory = Path("d") + "\\";
  EXPECT_EQ(CapturedLines, std::vector<std::string>{"at reboot " + directory});
  EXPECT_EQ(ReadText(RenameFile()), "[Rename]\r\nNUL=" + ShortPath(directory) + "\r\n");
}

TEST_F(DeletePathTest, RecursiveRemovesEachSubtreeBeforeTheNextEntry) {
  MakeDir("t");
  MakeFile("t\\a.txt");
  MakeFile("t\\ro.txt", FILE_ATTRIBUTE_READONLY);
  MakeDir("t\\s");
  MakeFile("t\\s\\b.txt");
  MakeDir("t\\s\\deep");
  MakeFile("t\\s\\deep\\c.txt");
  MakeDir("t\\empty");

  Delete(Path("t"), DELETE_DIRECTORY | DELETE_RECURSIVE);

  EXPECT_FALSE(Exists("t"));
  EXPECT_EQ(Errors(), 0);
  EXPECT_EQ(CountLines("deleted "), 4u);
  EXPECT_EQ(CountLines("removed "), 4u);
  ASSERT_EQ(CapturedLines.size(), 8u);
  EXPECT_EQ(CapturedLines.back(), "removed " + Path("t") + "\\");
  // Every subdirectory's lines come as one run that ends with its own.
  for (size_t i = 0; i + 1 < CapturedLines.size(); ++i) {
    const std::string& line = CapturedLines[i];
    if (line.rfind("removed ", 0) != 0) continue;
    std::string directory = line.substr(8);
    size_t inside = 0;
    for (const std::string& other : CapturedLines) {
      size_t start = other.find(' ') + 1;
      if (other != line && other.compare(start, directory.size(), directory) == 0) ++inside;
    }
    ASSERT_LE(inside, i) << directory;
    for (size_t k = i - inside; k < i; ++k) {
      EXPECT_NE(CapturedLines[k].find(directory), std::string::npos)
          << CapturedLines[k] << " inside the run of " << directory;
    }
  }
}

TEST_F(DeletePathTest, PlainDeleteTakesOneFileAndNothingElse) {
  WithoutMoveFileEx();
  MakeFile("f.txt");
  MakeFile("ro.txt", FILE_ATTRIBUTE_READONLY);
  MakeFile("a.tmp");
  MakeDir("d");

  Delete(Path("f.txt"), DELETE_PLAIN);
  EXPECT_FALSE(Exists("f.txt"));
  EXPECT_EQ(Errors(), 0);

  Delete(Path("ro.txt"), DELETE_PLAIN | DELETE_AT_REBOOT);
  EXPECT_TRUE(Exists("ro.txt"));
  EXPECT_EQ(Errors(), 1);

  Delete(Path("*.tmp"), DELETE_PLAIN);
  EXPECT_TRUE(Exists("a.tmp")) << "no pattern";
  Delete(Path("d"), DELETE_PLAIN | DELETE_DIRECTORY | DELETE_RECURSIVE);
  EXPECT_TRUE(Exists("d"));
  EXPECT_EQ(Errors(), 3);

  EXPECT_TRUE(CapturedLines.empty());
  EXPECT_EQ(RebootNeeded(), 0);
  EXPECT_EQ(ReadText(RenameFile()), "<missing>");
}

TEST_F(DeletePathTest, DirectoryModeRefusesAnInvalidInstallDir) {
  MakeDir("t");
  MakeFile("t\\a.txt");
  MakeDir("t\\s");
  MakeFile("t\\s\\b.txt");
  MakeDir("e");
  MakeFile("file.txt");
  char saved[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, saved), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));

  // Relative paths, which name the existing directories all the same, and
  // a path below a file.
  const uint32_t directoryFlags[] = {DELETE_DIRECTORY, DELETE_DIRECTORY | DELETE_RECURSIVE,
                                     DELETE_DIRECTORY | DELETE_RECURSIVE | DELETE_AT_REBOOT};
  int32_t expected = 0;
  for (uint32_t flags : directoryFlags) {
    Delete("t", flags);
    Delete("e", flags);
    Delete(Path("file.txt\\e"), flags);
    expected += 3;
    EXPECT_EQ(Errors(), expected) << "flags " << flags;
  }
  SetCurrentDirectoryA(saved);

  EXPECT_TRUE(Exists("t\\a.txt"));
  EXPECT_TRUE(Exists("t\\s\\b.txt"));
  EXPECT_TRUE(Exists("e"));
  EXPECT_TRUE(CapturedLines.empty());
  EXPECT_EQ(RebootNeeded(), 0);
}

TEST_F(DeletePathTest, RecursiveRemovalDoesNotFollowADirectoryLink) {
  MakeDir("outside");
  MakeFile("outside\\keep.txt");
  MakeDir("outside\\inner");
  MakeFile("outside\\inner\\keep.txt");
  MakeDir("t");
  MakeFile("t\\a.txt");
  if (!MakeDirectoryLink("t\\link", "outside")) GTEST_SKIP() << "no directory links here";
  ASSERT_TRUE(Exists("t\\link\\keep.txt")) << "the link leads to the target";

  Delete(Path("t"), DELETE_DIRECTORY | DELETE_RECURSIVE);

  EXPECT_TRUE(Exists("outside\\keep.txt"));
  EXPECT_TRUE(Exists("outside\\inner\\keep.txt"));
  EXPECT_FALSE(Exists("t\\a.txt"));
  for (const std::string& line : CapturedLines) {
    EXPECT_EQ(line.find("keep"), std::string::npos) << line;
  }
  if (Exists("t\\link")) {
    // Wine can't remove a host link: the link and then the directory fail.
    EXPECT_EQ(Errors(), 2);
  } else {
    EXPECT_FALSE(Exists("t"));
    EXPECT_EQ(Errors(), 0);
  }
}

TEST_F(DeletePathTest, ShutdownRemovesThePluginsDirectoryAndSchedulesWhatIsInUse) {
  WithoutMoveFileEx();
  MakeDir("plugins");
  MakeFile("plugins\\a.dll");
  MakeDir("plugins\\sub");
  MakeFile("plugins\\sub\\b.dat");
  MakeDir("plugins2");
  MakeFile("plugins2\\held.dll");
  HANDLE held = CreateFileA(Path("plugins2\\held.dll").c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  SetVariable(VAR_PLUGINS_DIR, Path("plugins"));
  ShutdownCleanup();
  EXPECT_FALSE(Exists("plugins"));
  EXPECT_EQ(Errors(), 0);

  // A file in use can't go now: it and its directory wait for the reboot.
  SetVariable(VAR_PLUGINS_DIR, Path("plugins2"));
  ShutdownCleanup();
  CloseHandle(held);
  EXPECT_TRUE(Exists("plugins2\\held.dll"));
  EXPECT_EQ(Errors(), 0);
  EXPECT_EQ(RebootNeeded(), 2);
  EXPECT_EQ(ReadText(RenameFile()), "[Rename]\r\nNUL=" + ShortPath(Path("plugins2\\held.dll")) +
                                        "\r\nNUL=" + ShortPath(Path("plugins2") + "\\") + "\r\n");

  // Without a plug-ins directory nothing is removed.
  SetVariable(VAR_PLUGINS_DIR, "");
  ShutdownCleanup();
  EXPECT_TRUE(Exists("plugins2\\held.dll"));
}

}  // namespace
}  // namespace kiln::test
