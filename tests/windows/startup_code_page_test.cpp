// Double-byte paths through the Win32 layer. Runs under code page 936
// (CTest entry windows-cp936, LC_ALL=zh_CN.UTF-8); skipped otherwise.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/path_text.h"
#include "base/system_helpers_win.h"
#include "script/install_dir.h"

namespace kiln {
namespace {

class CodePage936 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetACP() != 936) GTEST_SKIP() << "needs the ANSI code page 936 (LC_ALL=zh_CN.UTF-8)";
    SetLeadByteTest(SystemLeadByteTest);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    dir_ = std::string(temp) + "kiln-cp936-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
  }
  void TearDown() override {
    if (dir_.empty()) return;
    DeleteFileA(file_.c_str());
    RemoveDirectoryA(dir_.c_str());
    SetLeadByteTest(nullptr);
  }
  std::string dir_;
  std::string file_;
};

TEST_F(CodePage936, SystemLeadByteTestFollowsTheCodePage) {
  EXPECT_TRUE(SystemLeadByteTest(0x81));
  EXPECT_TRUE(SystemLeadByteTest(0xFE));
  EXPECT_FALSE(SystemLeadByteTest(0x80));
  EXPECT_FALSE(SystemLeadByteTest(0xFF));
  EXPECT_FALSE(SystemLeadByteTest('\\'));
}

TEST_F(CodePage936, FileWhoseNameEndsInTrailByte5CMakesTheDirectoryInvalid) {
  // "\x95\x5C" is one character; taken byte by byte, its 0x5C would be a
  // trailing backslash that cleaning removes, and the file would be missed.
  file_ = dir_ + "\\\x95\x5C";
  HANDLE file = CreateFileA(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_EQ(IsValidInstallDir(file_.c_str()), 0);
  EXPECT_EQ(IsValidInstallDir((file_ + "\\sub").c_str()), 0);
  EXPECT_EQ(IsValidInstallDir((dir_ + "\\\x95\x5D").c_str()), 1);
}

}  // namespace
}  // namespace kiln
