// The rename file's text edit: where the header and the lines go, what
// stays untouched, and the sizes of the line and the block.
#include "script/rename_file_text.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/path_text.h"

namespace kiln {
namespace {

// Runs the edit on `text` in a block of exactly RenameBlockSize bytes, as
// the Windows layer allocates it, and checks that nothing behind the new
// text was written.
std::string Insert(const std::string& text, const std::string& line) {
  uint32_t size = RenameBlockSize(uint32_t(text.size()), uint32_t(line.size()));
  EXPECT_EQ(size, text.size() + line.size() + 10);
  std::vector<char> block(size, 0);
  memcpy(block.data(), text.data(), text.size());
  uint32_t length =
      InsertRenameLine(block.data(), uint32_t(text.size()), line.data(), uint32_t(line.size()));
  EXPECT_LE(length, size);
  for (uint32_t i = length; i < size; ++i) EXPECT_EQ(block[i], 0) << "byte " << i;
  return std::string(block.data(), length);
}

const std::string kLine = "NUL=C:\\TEMP\\OLD.TXT\r\n";

struct EditCase {
  const char* what;
  std::string before;
  std::string after;
};

class RenameFileEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(RenameFileEdit, PlacesTheLine) {
  EXPECT_EQ(Insert(GetParam().before, kLine), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RenameFileEdit,
    ::testing::Values(
        EditCase{"EmptyFile", "", "[Rename]\r\n" + kLine},
        // The header goes right behind the last byte, even without a line
        // break there.
        EditCase{"NoSection", "[Other]\r\nx=1\r\n", "[Other]\r\nx=1\r\n[Rename]\r\n" + kLine},
        EditCase{"NoSectionNoLastLineBreak", "[Other]\r\nx=1",
                 "[Other]\r\nx=1[Rename]\r\n" + kLine},
        EditCase{"HeaderWithoutCarriageReturnIsNoHeader", "[Rename]\n",
                 "[Rename]\n[Rename]\r\n" + kLine},
        EditCase{"SectionAtTheEnd", "[A]\r\nk=v\r\n[Rename]\r\nNUL=X\r\n",
                 "[A]\r\nk=v\r\n[Rename]\r\nNUL=X\r\n" + kLine},
        EditCase{"SectionFollowedByAnother", "[Rename]\r\nNUL=X\r\n[Next]\r\nk=v\r\n[Last]\r\n",
                 "[Rename]\r\nNUL=X\r\n" + kLine + "[Next]\r\nk=v\r\n[Last]\r\n"},
        // A section before the header plays no part.
        EditCase{"SectionsAroundIt", "[A]\r\n[Rename]\r\nNUL=X\r\n[B]\r\n",
                 "[A]\r\n[Rename]\r\nNUL=X\r\n" + kLine + "[B]\r\n"},
        // The following section's bracket right behind the header still
        // ends the empty section.
        EditCase{"EmptySectionFollowedByAnother", "[Rename]\r\n[Next]\r\nk=v\r\n",
                 "[Rename]\r\n" + kLine + "[Next]\r\nk=v\r\n"},
        EditCase{"HeaderInOtherCase", "[rENAME]\r\nNUL=X\r\n", "[rENAME]\r\nNUL=X\r\n" + kLine},
        // A bracket that doesn't start a line is no section.
        EditCase{"BracketInsideALine", "[Rename]\r\nNUL=C:\\[X]\r\n",
                 "[Rename]\r\nNUL=C:\\[X]\r\n" + kLine}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.what); });

TEST(RenameFileEditOrder, TwoLinesStayInCallOrderBeforeTheNextSection) {
  std::string text = "[Rename]\r\n[Next]\r\nk=v\r\n";
  text = Insert(text, "NUL=C:\\A.TXT\r\n");
  text = Insert(text, "C:\\NEW.TXT=C:\\B.TXT\r\n");
  EXPECT_EQ(text, "[Rename]\r\nNUL=C:\\A.TXT\r\nC:\\NEW.TXT=C:\\B.TXT\r\n[Next]\r\nk=v\r\n");

  std::string fresh = Insert(Insert("", "NUL=C:\\A.TXT\r\n"), "NUL=C:\\B.TXT\r\n");
  EXPECT_EQ(fresh, "[Rename]\r\nNUL=C:\\A.TXT\r\nNUL=C:\\B.TXT\r\n");
}

TEST(RenameFileEditOrder, FindsTheHeaderOnlyAtCharacterBoundaries) {
  // With code page 936 the byte pair 0x81 0x5B is one character, so the
  // "[" inside it does not open a header; the real one behind it does.
  SetLeadByteTest([](uint8_t byte) { return byte >= 0x81 && byte <= 0xFE; });
  std::string text = "\x81[Rename]\r\n";
  std::string result = Insert(text, kLine);
  SetLeadByteTest(nullptr);
  EXPECT_EQ(result, text + "[Rename]\r\n" + kLine);
}

TEST(RenameLine, JoinsDestinationAndSource) {
  char line[kRenameLineSize];
  EXPECT_EQ(FormatRenameLine(line, sizeof line, "NUL", "C:\\PROGRA~1\\APP\\A.DLL"), 27);
  EXPECT_STREQ(line, "NUL=C:\\PROGRA~1\\APP\\A.DLL\r\n");
}

TEST(RenameLine, TwoShortPathsOfTheLargestSizeFit) {
  std::string longest(kShortPathSize - 1, 'A');
  static char line[kRenameLineSize];
  int32_t length = FormatRenameLine(line, kRenameLineSize, longest.c_str(), longest.c_str());
  ASSERT_EQ(length, kRenameLineSize - 1);
  EXPECT_EQ(std::string(line, size_t(length)), longest + "=" + longest + "\r\n");
  EXPECT_EQ(line[length], 0);
}

TEST(RenameLine, ALineThatDoesNotFitWritesNothing) {
  char line[16];
  memset(line, 'x', sizeof line);
  // "abcdef=ghijkl\r\n" is 15 bytes and its zero the 16th.
  EXPECT_EQ(FormatRenameLine(line, 16, "abcdef", "ghijkl"), 15);
  memset(line, 'x', sizeof line);
  EXPECT_EQ(FormatRenameLine(line, 16, "abcdefg", "ghijkl"), -1);
  EXPECT_EQ(FormatRenameLine(line, 16, "abcdef", "ghijklm"), -1);
  EXPECT_EQ(FormatRenameLine(line, 3, "", ""), -1);
  for (char c : line) EXPECT_EQ(c, 'x');
}

TEST(RenameBlock, SizeOrZeroWhenItOverflows) {
  EXPECT_EQ(RenameBlockSize(0, 0), 10u);
  EXPECT_EQ(RenameBlockSize(1000, 30), 1040u);
  EXPECT_EQ(RenameBlockSize(0xFFFFFFFFu - 40, 30), 0xFFFFFFFFu);
  EXPECT_EQ(RenameBlockSize(0xFFFFFFFFu - 39, 30), 0u);
  EXPECT_EQ(RenameBlockSize(0xFFFFFFFFu, 0xFFFFFFFFu), 0u);
}

}  // namespace
}  // namespace kiln
