// The directory page's decisions: where the free space is asked for, the
// error state, and the folder name added after browsing.
#include "ui/directory_rules.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/path_text.h"
#include "format/script_image.h"

namespace kiln {
namespace {

std::vector<std::string> Asked;
std::string BytesAnswer;  // the one path each stand-in query knows
std::string RootAnswer;

bool FakeBytes(const char* path, uint64_t* bytes) {
  Asked.push_back(path);
  if (BytesAnswer != path) return false;
  *bytes = (uint64_t(5) << 42) + 3 * 1024 + 1023;  // more kilobytes than 32 bits hold
  return true;
}

bool FakeRoot(const char* root, uint32_t* kb) {
  Asked.push_back(std::string("root ") + root);
  if (RootAnswer != root) return false;
  *kb = 77;
  return true;
}

TEST(DirectoryRules, FreeSpaceWalksUpToAnExistingParent) {
  const struct {
    const char* path;
    const char* bytesAnswer;
    const char* rootAnswer;
    std::vector<std::string> asked;
    uint32_t kb;  // 0: nothing known
  } cases[] = {
      {"C:\\a\\b", "C:\\a\\b", "", {"C:\\a\\b"}, 3},
      {"C:\\a\\b\\", "C:\\", "", {"C:\\a\\b\\", "C:\\a\\", "C:\\"}, 3},
      {"C:\\new\\folder", "C:\\", "", {"C:\\new\\folder", "C:\\new\\", "C:\\"}, 3},
      // Nothing answers the first query: the root goes to the second.
      {"Q:\\x\\y", "", "Q:\\", {"Q:\\x\\y", "Q:\\x\\", "Q:\\", "root Q:\\"}, 77},
      // A share's walk stops at the share: "\\" would be the current drive.
      {"\\\\server\\share\\dir",
       "\\",
       "",
       {"\\\\server\\share\\dir", "\\\\server\\share\\", "root \\\\server\\share\\"},
       0},
      {"relative", "", "", {"relative", "root relative"}, 0},
  };
  for (const auto& c : cases) {
    Asked.clear();
    BytesAnswer = c.bytesAnswer;
    RootAnswer = c.rootAnswer;
    uint32_t kb = 0;
    EXPECT_EQ(FreeSpaceKb(c.path, {FakeBytes, FakeRoot}, &kb), c.kb != 0) << c.path;
    EXPECT_EQ(Asked, c.asked) << c.path;
    EXPECT_EQ(kb, c.kb) << c.path << ": the low 32 bits of the kilobytes";
  }
}

TEST(DirectoryRules, WithoutTheFirstQueryOnlyTheRootIsAsked) {
  Asked.clear();
  RootAnswer = "D:\\";
  uint32_t kb = 0;
  EXPECT_TRUE(FreeSpaceKb("D:\\games\\new", {nullptr, FakeRoot}, &kb));
  EXPECT_EQ(Asked, std::vector<std::string>{"root D:\\"});
  EXPECT_EQ(kb, 77u);
  EXPECT_FALSE(FreeSpaceKb("D:\\games\\new", {nullptr, nullptr}, &kb));
}

TEST(DirectoryRules, ErrorStates) {
  EXPECT_EQ(CheckDirectory(true, true, 100, 100), kDirectoryOk);
  EXPECT_EQ(CheckDirectory(true, true, 99, 100), kDirectoryTooSmall);
  EXPECT_EQ(CheckDirectory(true, false, 0, 100), kDirectoryOk) << "unknown space is no obstacle";
  EXPECT_EQ(CheckDirectory(false, true, 0, 100), kDirectoryInvalid) << "invalid comes first";
  EXPECT_EQ(CheckDirectory(true, true, 0x80000000u, 0x7FFFFFFFu), kDirectoryOk) << "unsigned";
}

TEST(DirectoryRules, SuffixAfterBrowsing) {
  const struct {
    const char* chosen;
    const char* suffix;
    bool chosenIsSuffix;
    const char* result;
  } cases[] = {
      {"C:\\Tools", "Kiln App", false, "C:\\Tools\\Kiln App"},
      {"C:\\", "Kiln App", false, "C:\\Kiln App"},
      {"C:\\Tools\\kiln app", "Kiln App", true, "C:\\Tools\\kiln app\\"},
      {"C:\\Tools", "", false, "C:\\Tools\\"},
  };
  for (const auto& c : cases) {
    char variable[kTextSize];
    strcpy(variable, c.chosen);
    AddInstallSuffix(variable, c.suffix, c.chosenIsSuffix);
    EXPECT_STREQ(variable, c.result);
  }
  // A suffix that does not fit is cut at the variable's end.
  char variable[kTextSize];
  memset(variable, 'a', kTextSize - 3);
  variable[kTextSize - 3] = 0;
  AddInstallSuffix(variable, "XYZ", false);
  EXPECT_EQ(TextLength(variable), kTextSize - 1);
  EXPECT_STREQ(variable + kTextSize - 3, "\\X");
}

}  // namespace
}  // namespace kiln
