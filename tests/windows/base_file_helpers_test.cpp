// File helpers: temporary names, attributes, the find record and the
// installation-directory check.
#include <gtest/gtest.h>

#include <windows.h>
#include <string.h>

#include <string>

#include "format/script_image.h"
#include "script/script_image.h"
#include "base/path_text.h"
#include "base/system_helpers_win.h"
#include "script/install_dir.h"

namespace kiln {
namespace {

// A fresh directory under the temporary directory, removed afterwards with
// the files the test names in `created`.
class ScratchDirTest : public ::testing::Test {
 protected:
  // The directory name joins the process id and the running test's name, so tests of one process
  // and of parallel runs each get a directory of their own. SetLeadByteTest installs process-wide
  // state; TearDown puts nullptr back.
  void SetUp() override {
    SetLeadByteTest(SystemLeadByteTest);
    char temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
    dir_ = std::string(temp) + "kiln-startup-" + std::to_string(GetCurrentProcessId()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // CreateDirectoryA fails when the directory already exists, so a test that gets past this line
    // starts with an empty one.
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
  }
  // Deletes whatever files a search of the directory turns up, so a test need not list what it
  // made. A subdirectory would stay, and RemoveDirectoryA removes only an empty directory.
  void TearDown() override {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir_ + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::string path = dir_ + "\\" + found.cFileName;
        // DeleteFileA refuses a read-only file, so the attributes are cleared first.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        // The search also returns "." and "..", which the directory check keeps away from
        // DeleteFileA.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA(path.c_str());
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(dir_.c_str());
    SetLeadByteTest(nullptr);
    HeaderFlags = 0;
  }
  std::string Path(const char* name) const { return dir_ + "\\" + name; }
  // Writes the four bytes "data"; FindFirstMatch expects that size. The member hides the Win32
  // function of the same name, hence the :: on the inner call. A failed ASSERT here leaves only
  // this helper, and the test goes on.
  void WriteFile(const std::string& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written;
    ::WriteFile(file, "data", 4, &written, nullptr);
    CloseHandle(file);
  }

  std::string dir_;
};

using MakeTempNameTest = ScratchDirTest;

TEST_F(MakeTempNameTest, CreatesAnEmptyFileWithTheRuntimePrefix) {
  static char name[8192];
  ASSERT_EQ(MakeTempName(name, dir_.c_str()), name);
  std::string path = name;
  // The comparison covers the directory plus one character, the backslash, so the rest of the name
  // is the bare file name.
  ASSERT_EQ(path.compare(0, dir_.size() + 1, dir_ + "\\"), 0) << path;
  // With "kvq1A.tmp", say, the checks see "kv", then 'q' as the letter, then ".tmp" as the last
  // four characters.
  std::string file = path.substr(dir_.size() + 1);
  EXPECT_EQ(file.compare(0, 2, "kv"), 0) << file;
  EXPECT_TRUE(file[2] >= 'a' && file[2] <= 'z') << file;
  EXPECT_EQ(file.substr(file.size() - 4), ".tmp");
  // The file has to exist already, not just its name: that is what keeps the second call below
  // from being given the same one.
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA(name, GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 0u);

  // A second call makes another file.
  static char second[8192];
  ASSERT_EQ(MakeTempName(second, dir_.c_str()), second);
  EXPECT_STRNE(name, second);
}

TEST_F(MakeTempNameTest, MissingDirectoryGivesAnEmptyName) {
  static char name[8192];
  // A static buffer starts as zeros, so without this fill an untouched buffer would pass for an
  // empty name.
  memset(name, 'X', 64);
  EXPECT_EQ(MakeTempName(name, Path("missing").c_str()), nullptr);
  EXPECT_EQ(name[0], 0);
}

using AttributesTest = ScratchDirTest;

TEST_F(AttributesTest, OpenFileKeepAttributesReplacesAHiddenFile) {
  std::string path = Path("hidden.txt");
  WriteFile(path, FILE_ATTRIBUTE_HIDDEN);
  // Windows denies CREATE_ALWAYS on a hidden file unless the call passes the hidden attribute too,
  // so a plain CreateFileA with normal attributes would fail here.
  HANDLE file = OpenFileKeepAttributes(path.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  CloseHandle(file);
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 0u) << "CREATE_ALWAYS truncates";
  EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(AttributesTest, OpenFileKeepAttributesOnAMissingFile) {
  std::string path = Path("new.txt");
  EXPECT_EQ(OpenFileKeepAttributes(path.c_str(), GENERIC_READ, OPEN_EXISTING),
            INVALID_HANDLE_VALUE);
  HANDLE file = OpenFileKeepAttributes(path.c_str(), GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  // Read sharing: a reader may open the file while it is open.
  file = OpenFileKeepAttributes(path.c_str(), GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE reader =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  CloseHandle(file);
}

TEST_F(AttributesTest, ClearReadOnlyKeepsTheOtherAttributes) {
  std::string path = Path("ro.txt");
  // Two attributes are set so that clearing one bit can be told from resetting the file to normal.
  WriteFile(path, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  ClearReadOnly(path.c_str());
  DWORD attributes = GetFileAttributesA(path.c_str());
  // GetFileAttributesA returns all bits set on failure, so this check also fails if the file has
  // gone.
  EXPECT_FALSE(attributes & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  ClearReadOnly(Path("missing.txt").c_str());  // nothing to do, nothing breaks
}

TEST_F(AttributesTest, FindFirstMatch) {
  WriteFile(Path("one.dat"));
  WIN32_FIND_DATAA* found = FindFirstMatch(Path("*.dat").c_str());
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->cFileName, "one.dat");
  EXPECT_EQ(found->nFileSizeLow, 4u);
  EXPECT_EQ(FindFirstMatch(Path("*.none").c_str()), nullptr);
}

using InstallDirTest = ScratchDirTest;

TEST_F(InstallDirTest, RootDirectoryDependsOnTheHeaderFlag) {
  // The flag is set by hand in both states: the bare root, with or without a trailing space,
  // passes only without it, while a real subdirectory passes with it.
  HeaderFlags = 0;
  EXPECT_EQ(IsValidInstallDir("C:\\"), 1);
  EXPECT_EQ(IsValidInstallDir("C:\\ "), 1);
  HeaderFlags = HF_NO_ROOT_DIR;
  EXPECT_EQ(IsValidInstallDir("C:\\"), 0);
  EXPECT_EQ(IsValidInstallDir("C:\\\\x"), 0);
  EXPECT_EQ(IsValidInstallDir("C:\\Program Files\\App"), 1);
}

TEST_F(InstallDirTest, Table) {
  // Three rows need this file: it makes a path invalid as the last component and as a parent.
  // Removing the '*' from "fi*le" gives "file", so that row is 0 only if cleaning comes before the
  // lookup.
  WriteFile(Path("file"));
  struct Case {
    std::string path;
    int valid;
  } cases[] = {
      {dir_, 1},
      {dir_ + "\\not\\yet\\there", 1},
      {dir_ + "\\file", 0},
      {dir_ + "\\file\\sub", 0},
      {dir_ + "\\fi*le\\sub", 0},  // cleaned before it is looked up
      {"relative\\dir", 0},
      {"C:", 0},
      {"\\\\server", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidInstallDir(c.path.c_str()), c.valid) << c.path;
}

TEST_F(InstallDirTest, MissingDriveIsInvalidAndTheInputStays) {
  // Wine maps only a few letters; pick one that is not mapped.
  DWORD drives = GetLogicalDrives();
  char letter = 0;
  for (char l = 'Q'; l <= 'Y' && !letter; ++l) {
    // Bit 0 of the mask is A, so Q is bit 16. The loop ends at the first clear bit; if all are
    // set, letter stays 0 and the ASSERT below stops the test.
    if (!(drives & (1u << (l - 'A')))) letter = l;
  }
  ASSERT_NE(letter, 0);
  char path[] = "?:\\App";
  path[0] = letter;
  EXPECT_EQ(IsValidInstallDir(path), 0);

  // The '*' and the trailing space are what cleaning would alter, so an unchanged string shows
  // that the caller's buffer is not edited.
  char input[] = "C:\\a*b\\ ";
  IsValidInstallDir(input);
  EXPECT_STREQ(input, "C:\\a*b\\ ");
}

}  // namespace
}  // namespace kiln
