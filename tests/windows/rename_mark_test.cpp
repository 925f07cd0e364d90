// MarkForRename through MoveFileExA and, with MoveFileExA hidden, through
// the rename file: its section, its lines in short paths and call order,
// the destination created at once, and what raises rebootNeeded.
#include "script/mark_for_rename.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/windows/rename_fixture.h"

namespace kiln::test {
namespace {

constexpr char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr char kPendingValue[] = "PendingFileRenameOperations";

using MarkForRenameTest = RemovalTest;

// The pending operations the system keeps for the next reboot, saved and
// put back around a test that adds to them.
class PendingOperations {
 public:
  PendingOperations() { present_ = Read(bytes_); }
  ~PendingOperations() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key)) return;
    if (present_) {
      RegSetValueExA(key, kPendingValue, 0, REG_MULTI_SZ, bytes_.data(), DWORD(bytes_.size()));
    } else {
      RegDeleteValueA(key, kPendingValue);
    }
    RegCloseKey(key);
  }
  // The operations now, as ANSI text with the separating zeros kept.
  static std::string Now() {
    std::vector<BYTE> bytes;
    if (!Read(bytes)) return "";
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += char(bytes[i]);
    return text;
  }

 private:
  static bool Read(std::vector<BYTE>& bytes) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE, &key)) {
      return false;
    }
    DWORD size = 0;
    LONG result =
        RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size);
    bytes.resize(size);
    if (result == ERROR_SUCCESS && size) {
      result = RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, bytes.data(),
                                &size);
    }
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
  }

  bool present_ = false;
  std::vector<BYTE> bytes_;
};

TEST_F(MarkForRenameTest, MoveFileExSchedulesWithoutARenameFile) {
  ASSERT_NE(ResolveApi(API_MOVE_FILE_EX), nullptr);
  MakeFile("victim.txt");
  PendingOperations saved;
  MarkForRename(Path("victim.txt").c_str(), nullptr);
  EXPECT_EQ(RebootNeeded(), 1);
  EXPECT_NE(PendingOperations::Now().find(Path("victim.txt")), std::string::npos)
      << "the system keeps the deletion";
  EXPECT_TRUE(Exists("victim.txt")) << "nothing happens before the reboot";
  EXPECT_EQ(ReadText(RenameFile()), "<missing>");
}

TEST_F(MarkForRenameTest, TwoDeletionsAddTheSectionAndTwoLinesInCallOrder) {
  WithoutMoveFileEx();
  MakeFile("wininit.ini", FILE_ATTRIBUTE_NORMAL, "[boot]\r\nshell=x\r\n");
  MakeFile("first long name.txt");
  MakeFile("second long name.txt");
  std::string first = ShortPath(Path("first long name.txt"));
  std::string second = ShortPath(Path("second long name.txt"));
  ASSERT_NE(first, Path("first long name.txt")) << "the file system gives 8.3 names";

  MarkForRename(Path("first long name.txt").c_str(), nullptr);
  MarkForRename(Path("second long name.txt").c_str(), nullptr);

  EXPECT_EQ(ReadText(RenameFile()),
            "[boot]\r\nshell=x\r\n[Rename]\r\nNUL=" + first + "\r\nNUL=" + second + "\r\n");
  EXPECT_EQ(RebootNeeded(), 2);
  EXPECT_TRUE(Exists("first long name.txt"));
}

TEST_F(MarkForRenameTest, ALineGoesBeforeTheNextSectionWhichStaysAsItWas) {
  WithoutMoveFileEx();
  const std::string after = "[Other]\r\nk=v\r\n[Last]\r\n";
  MakeFile("wininit.ini", FILE_ATTRIBUTE_NORMAL, "[rename]\r\nNUL=C:\\OLD.TXT\r\n" + after);
  MakeFile("a.txt");
  MarkForRename(Path("a.txt").c_str(), nullptr);
  EXPECT_EQ(ReadText(RenameFile()),
            "[rename]\r\nNUL=C:\\OLD.TXT\r\nNUL=" + ShortPath(Path("a.txt")) + "\r\n" + after);
  EXPECT_EQ(RebootNeeded(), 1);
}

TEST_F(MarkForRenameTest, AMoveCreatesTheMissingDestinationAtOnce) {
  WithoutMoveFileEx();
  MakeFile("new build.dll");
  MakeFile("kept.dll", FILE_ATTRIBUTE_NORMAL, "old contents");
  MarkForRename(Path("new build.dll").c_str(), Path("installed library.dll").c_str());
  MarkForRename(Path("new build.dll").c_str(), Path("kept.dll").c_str());

  EXPECT_EQ(ReadText(Path("installed library.dll")), "");
  EXPECT_EQ(ReadText(Path("kept.dll")), "old contents");
  std::string source = ShortPath(Path("new build.dll"));
  EXPECT_EQ(ReadText(RenameFile()), "[Rename]\r\n" + ShortPath(Path("installed library.dll")) +
                                        "=" + source + "\r\n" + ShortPath(Path("kept.dll")) + "=" +
                                        source + "\r\n");
  EXPECT_EQ(RebootNeeded(), 2);
}

TEST_F(MarkForRenameTest, WithoutShortNamesNothingIsScheduled) {
  WithoutMoveFileEx();
  MakeFile("a.txt");
  MarkForRename(Path("missing.txt").c_str(), nullptr);
  MarkForRename(Path("a.txt").c_str(), Path("no dir\\b.txt").c_str());
  MarkForRename(Path("missing.txt").c_str(), Path("b.txt").c_str());
  EXPECT_EQ(RebootNeeded(), 0);
  EXPECT_EQ(ReadText(RenameFile()), "<missing>");
}

TEST_F(MarkForRenameTest, ARenameFileThatCannotBeOpenedStillRaisesTheFlag) {
  WithoutMoveFileEx();
  MakeFile("a.txt");
  SetVariable(kRenameFileVariable, Path("no dir\\wininit.ini"));
  MarkForRename(Path("a.txt").c_str(), nullptr);
  EXPECT_EQ(RebootNeeded(), 1);
  EXPECT_FALSE(Exists("no dir"));
}

}  // namespace
}  // namespace kiln::test
