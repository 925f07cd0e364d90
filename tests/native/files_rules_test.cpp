// The file instructions' decisions that need no file system: the overwrite
// mode an extraction opens its target with, the target path, and the
// levels of a directory to create.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "format/script_image.h"
#include "script/ops_files_rules.h"
#include "base/path_text.h"

namespace kiln {
namespace {

constexpr FileTimeWords kStored = {0x89ABCDEF, 0x01D2A3B4};
constexpr FileTimeWords kOlder = {0x89ABCDEE, 0x01D2A3B4};
constexpr FileTimeWords kNewer = {0x00000000, 0x01D2A3B5};
constexpr FileTimeWords kNone = {kNoStoredTime, kNoStoredTime};

enum Target { OLDER, EQUAL, NEWER, MISSING };

int32_t Decide(int32_t mode, Target target, FileTimeWords stored) {
  FileTimeWords existing = target == OLDER ? kOlder : target == NEWER ? kNewer : stored;
  return ResolveOverwriteMode(mode, target == MISSING ? nullptr : &existing, stored);
}

// 0 replaces (prompting when that fails), 1 keeps an existing file and
// creates a missing one, 2 replaces without a prompt.
TEST(ExtractOverwriteMode, EveryModeAgainstEveryTarget) {
  struct Row {
    int32_t mode;
    int32_t older, equal, newer, missing;
  } rows[] = {
      {0, 0, 0, 0, 0},  // overwrite
      {1, 1, 1, 1, 1},  // never overwrite
      {2, 2, 2, 2, 2},  // try to overwrite
      {3, 0, 1, 1, 1},  // if older
      {4, 0, 1, 0, 1},  // if different
      {5, 0, 1, 1, 1},  // as 3
      {6, 0, 1, 0, 1},  // as 4
      {7, 0, 1, 1, 1},  // as 3
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("mode " + std::to_string(row.mode));
    EXPECT_EQ(Decide(row.mode, OLDER, kStored), row.older);
    EXPECT_EQ(Decide(row.mode, EQUAL, kStored), row.equal);
    EXPECT_EQ(Decide(row.mode, NEWER, kStored), row.newer);
    EXPECT_EQ(Decide(row.mode, MISSING, kStored), row.missing);
  }
}

// Without a stored time the words 0xFFFFFFFF stand for the latest time:
// every ordinary file is older, and only a file of exactly that time
// counts as equal.
TEST(ExtractOverwriteMode, WithoutAStoredTime) {
  struct Row {
    int32_t mode;
    int32_t ordinary, latest, missing;
  } rows[] = {
      {0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 0, 1, 1},
      {4, 0, 1, 1}, {5, 0, 1, 1}, {6, 0, 1, 1}, {7, 0, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("mode " + std::to_string(row.mode));
    EXPECT_FALSE(HasStoredTime(kNone));
    EXPECT_EQ(Decide(row.mode, OLDER, kNone), row.ordinary);
    EXPECT_EQ(Decide(row.mode, EQUAL, kNone), row.latest);
    EXPECT_EQ(Decide(row.mode, MISSING, kNone), row.missing);
  }
}

// Times compare as unsigned 64-bit counts: the high word first, and
// neither word as a signed number.
TEST(ExtractOverwriteMode, TimesCompareAsUnsigned64BitCounts) {
  struct Case {
    FileTimeWords a, b;
    int32_t expected;
  } cases[] = {
      {{0xFFFFFFFF, 1}, {0, 2}, -1},  // a larger low word loses to the high word
      {{0, 2}, {0xFFFFFFFF, 1}, 1},
      {{0, 0x80000000}, {0, 0x7FFFFFFF}, 1},  // not signed
      {{0x80000000, 5}, {0x7FFFFFFF, 5}, 1},
      {{7, 5}, {7, 5}, 0},
      {{0, 0}, {1, 0}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareFileTimes(c.a, c.b), c.expected) << c.a.low << " " << c.a.high;
  }
  // Through the decision: an existing time whose high word has its top bit
  // set is later than a stored one without it.
  FileTimeWords late = {0, 0x80000000};
  FileTimeWords stored = {0xFFFFFFFF, 0x7FFFFFFF};
  EXPECT_EQ(ResolveOverwriteMode(OVERWRITE_IF_OLDER, &late, stored), OVERWRITE_NEVER);
  EXPECT_EQ(ResolveOverwriteMode(OVERWRITE_IF_DIFFERENT, &late, stored), OVERWRITE_ALWAYS);
}

TEST(ExtractOverwriteMode, HasStoredTimeNeedsBothWordsSet) {
  EXPECT_TRUE(HasStoredTime({kNoStoredTime, 0}));
  EXPECT_TRUE(HasStoredTime({0, kNoStoredTime}));
  EXPECT_TRUE(HasStoredTime({0, 0}));
}

// The style keeps the mode word's sign: bits 24-31 of the word become the
// silent answer in bits 21-31.
TEST(ExtractPrompt, StyleIsTheModeWordShiftedWithItsSign) {
  const uint32_t abortRetryIgnore = 0x2;  // MB_ABORTRETRYIGNORE
  const int32_t ignoreSilently = int32_t((5u << 24) | (abortRetryIgnore << 3));
  EXPECT_EQ(PromptStyle(ignoreSilently), (5u << 21) | abortRetryIgnore);
  EXPECT_EQ(PromptStyle(ignoreSilently) >> 21, 5u);
  EXPECT_EQ(PromptStyle(int32_t(0xF0000000)), 0xFE000000u);
  EXPECT_EQ(PromptStyle(7), 0u);
}

// A text in a full-size buffer whose bytes after the text are marked, so
// that a write past the end of the text shows.
struct TextBuffer {
  char text[kTextSize + 16];
  TextBuffer() { memset(text, 'X', sizeof text); }
  bool TailUntouched() const {
    for (size_t i = kTextSize; i < sizeof text; ++i)
      if (text[i] != 'X') return false;
    return true;
  }
};

std::string Target(const std::string& outputDir, const std::string& name) {
  TextBuffer buffer;
  BuildExtractTarget(buffer.text, outputDir.c_str(), name.c_str());
  EXPECT_TRUE(buffer.TailUntouched());
  return buffer.text;
}

TEST(ExtractTarget, RelativeNamesJoinTheOutputDirectory) {
  struct Case {
    const char* outputDir;
    const char* name;
    const char* target;
  } cases[] = {
      {"C:\\out", "a.txt", "C:\\out\\a.txt"},
      {"C:\\out\\", "sub\\a.txt", "C:\\out\\sub\\a.txt"},
      {"C:\\out", "..\\a.txt", "C:\\out\\..\\a.txt"},  // no normalising
      {"C:\\out", "D:\\x\\a.txt", "D:\\x\\a.txt"},
      {"C:\\out", "d:a.txt", "d:a.txt"},  // drive and colon: absolute
      {"C:\\out", "\\\\srv\\share\\a", "\\\\srv\\share\\a"},
      {"C:\\out", "\\a.txt", "C:\\out\\\\a.txt"},  // one backslash: relative
      {"", "a.txt", "\\a.txt"},
      // Cleaned after the join: reserved characters go, and trailing
      // blanks and backslashes.
      {"C:\\o*ut", "a?b|.txt \\ ", "C:\\out\\ab.txt"},
      {"C:\\out", "x:\\a<b>", "x:\\ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Target(c.outputDir, c.name), c.target) << c.outputDir << " + " << c.name;
  }
}

TEST(ExtractTarget, AJoinBeyondTheBufferIsCut) {
  std::string dir = "C:\\" + std::string(8180, 'd');
  std::string target = Target(dir, "name-that-does-not-fit.txt");
  EXPECT_EQ(target.size(), size_t(kTextSize - 1));
  EXPECT_EQ(target.substr(0, dir.size() + 5), dir + "\\name");

  // A full output directory leaves no room for the backslash or the name.
  std::string full = "C:\\" + std::string(kTextSize - 4, 'd');
  EXPECT_EQ(Target(full, "a.txt"), full);
}

TEST(ExtractTarget, AppendTextStopsAt8191Characters) {
  TextBuffer buffer;
  std::string head(8190, 'h');
  memcpy(buffer.text, head.c_str(), head.size() + 1);
  AppendText(buffer.text, "xyz");
  EXPECT_EQ(std::string(buffer.text), head + "x");
  EXPECT_TRUE(buffer.TailUntouched());
}

class DirectoryLevels : public ::testing::Test {
 protected:
  void TearDown() override { SetLeadByteTest(nullptr); }

  // The prefixes the levels are created with; those listed in `failing`
  // fail.
  std::vector<std::string> Create(const std::string& path, int32_t* failed,
                                  const std::vector<std::string>& failing = {}) {
    Seen().clear();
    Failing() = failing;
    TextBuffer buffer;
    memcpy(buffer.text, path.c_str(), path.size() + 1);
    *failed = CreateDirectoryLevels(buffer.text, [](const char* prefix) {
      Seen().push_back(prefix);
      for (const std::string& f : Failing())
        if (f == prefix) return false;
      return true;
    });
    EXPECT_EQ(std::string(buffer.text), path) << "the cuts are put back";
    return Seen();
  }
  static std::vector<std::string>& Seen() {
    static std::vector<std::string> seen;
    return seen;
  }
  static std::vector<std::string>& Failing() {
    static std::vector<std::string> failing;
    return failing;
  }
};

TEST_F(DirectoryLevels, EveryLevelBehindTheRootInTurn) {
  int32_t failed = -1;
  EXPECT_EQ(Create("C:\\a\\b\\c", &failed),
            (std::vector<std::string>{"C:\\a", "C:\\a\\b", "C:\\a\\b\\c"}));
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(Create("C:\\a", &failed), (std::vector<std::string>{"C:\\a"}));
  // A share's server and share name are its root.
  EXPECT_EQ(Create("\\\\srv\\share\\a\\b", &failed),
            (std::vector<std::string>{"\\\\srv\\share\\a", "\\\\srv\\share\\a\\b"}));
}

TEST_F(DirectoryLevels, FailedLevelsCountAndTheDeeperOnesAreStillTried) {
  int32_t failed = 0;
  auto seen =
      Create("C:\\a\\file\\b\\c", &failed, {"C:\\a\\file", "C:\\a\\file\\b", "C:\\a\\file\\b\\c"});
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(failed, 3);
  Create("C:\\a\\b", &failed, {"C:\\a"});
  EXPECT_EQ(failed, 1);
}

TEST_F(DirectoryLevels, APathWithoutARootCreatesNothing) {
  for (const char* path : {"a\\b", "a", "C:", "C:a\\b", "\\a\\b", "\\\\srv\\share", ""}) {
    int32_t failed = -1;
    EXPECT_TRUE(Create(path, &failed).empty()) << path;
    EXPECT_EQ(failed, 0) << path;
  }
}

// In code page 936 a trail byte 0x5C is no separator.
TEST_F(DirectoryLevels, ADoubleByteTrailBackslashIsNoLevel) {
  SetLeadByteTest([](uint8_t b) { return b >= 0x81 && b <= 0xFE; });
  int32_t failed = -1;
  EXPECT_EQ(Create("C:\\\x81\x5C\\d\x95\x5C", &failed),
            (std::vector<std::string>{"C:\\\x81\x5C", "C:\\\x81\x5C\\d\x95\x5C"}));
  EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace kiln
