// Path helpers over ANSI text, with and without a double-byte code page.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/path_text.h"
#include "tests/native/test_bytes.h"

namespace kiln {
namespace {

using test::Is936LeadByte;

class PathTextTest : public ::testing::Test {
 protected:
  void TearDown() override { SetLeadByteTest(nullptr); }
  static void Use936() { SetLeadByteTest(Is936LeadByte); }
};

// A path in a full-size buffer, as every caller holds it.
struct PathBuffer {
  char text[8192];
  explicit PathBuffer(const std::string& s) {
    memset(text, 'X', sizeof text);
    memcpy(text, s.c_str(), s.size() + 1);
  }
};

std::string Cleaned(const std::string& in) {
  PathBuffer b(in);
  CleanPath(b.text);
  return b.text;
}

TEST_F(PathTextTest, CleanPathTable) {
  Use936();
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\\\\?\\C:\\a*b\\ ", "\\\\?\\C:\\ab"},
      {"C:\\a*b\\ ", "C:\\ab"},
      {"C:\\", "C:"},
      {"C:\\\\\\", "C:"},
      {"\\\\server\\sh<are\\dir", "\\\\server\\share\\dir"},
      {"\\\\server\\share\\", "\\\\server\\share"},
      {"C:\\a\tb\nc\r", "C:\\abc"},
      {"C:\\x?y|z\"w>v/u:t", "C:\\xyzwvut"},
      {"rel\\dir \\ ", "rel\\dir"},
      {"", ""},
      {"   ", ""},
      // The trail byte 0x5C of the last character is neither a separator
      // to trim nor a stop for the scan.
      {"C:\\dir\\\x81\x5C", "C:\\dir\\\x81\x5C"},
      {"C:\\\x81\x5C\\ ", "C:\\\x81\x5C"},
      // A trail byte that equals a reserved character stays with its lead.
      {"C:\\\x81\x7C\x81\x3F", "C:\\\x81\x7C\x81\x3F"},
      // A lead byte in front of the terminating zero is a character alone.
      {"C:\\a\x81", "C:\\a\x81"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cleaned(c.in), c.out) << "input: " << c.in;
}

TEST_F(PathTextTest, CleanPathWithoutLeadBytesTrimsAByteThatLooksLikeABackslash) {
  // In a single-byte code page 0x5C is a backslash wherever it stands.
  EXPECT_EQ(Cleaned("C:\\dir\\\x81\x5C"), "C:\\dir\\\x81");
}

TEST_F(PathTextTest, SkipRootTable) {
  Use936();
  struct Case {
    const char* in;
    const char* tail;  // null: no root
  } cases[] = {
      {"C:", nullptr},
      {"C:\\", ""},
      {"C:\\Program Files", "Program Files"},
      {"\\\\server\\share\\dir\\sub", "dir\\sub"},
      {"\\\\server\\share\\", ""},
      {"\\\\server\\share", nullptr},
      {"\\\\server", nullptr},
      {"relative\\path", nullptr},
      {"", nullptr},
      // The server name's trail byte 0x5C does not end the name.
      {"\\\\\x81\x5C\\share\\d", "d"},
      // A double-byte first character can't be a drive letter.
      {"\x81:\\x", nullptr},
  };
  for (const Case& c : cases) {
    PathBuffer b(c.in);
    char* tail = SkipRoot(b.text);
    if (c.tail == nullptr) {
      EXPECT_EQ(tail, nullptr) << "input: " << c.in;
    } else {
      ASSERT_NE(tail, nullptr) << "input: " << c.in;
      EXPECT_STREQ(tail, c.tail) << "input: " << c.in;
      EXPECT_EQ(tail, b.text + strlen(c.in) - strlen(c.tail)) << "input: " << c.in;
    }
  }
}

TEST_F(PathTextTest, CutLastElementTable) {
  Use936();
  struct Case {
    const char* in;
    const char* left;
    const char* tail;
  } cases[] = {
      {"C:\\a\\b", "C:\\a", "b"},
      {"C:\\", "C:", ""},
      {"C:\\a\\", "C:\\a", ""},
      // Without a backslash the first character goes too and the tail
      // starts at the second byte.
      {"abc", "", "bc"},
      {"C:\\dir\\\x81\x5Cx", "C:\\dir", "\x81\x5Cx"},
      {"\x81\x5C\\x", "\x81\x5C", "x"},
  };
  for (const Case& c : cases) {
    PathBuffer b(c.in);
    char* tail = CutLastElement(b.text);
    EXPECT_STREQ(b.text, c.left) << "input: " << c.in;
    EXPECT_STREQ(tail, c.tail) << "input: " << c.in;
  }
}

TEST_F(PathTextTest, CutLastElementOfAnEmptyPathStaysInsideIt) {
  PathBuffer b("");
  char* tail = CutLastElement(b.text);
  EXPECT_EQ(tail, b.text);
  EXPECT_STREQ(b.text, "");
}

TEST_F(PathTextTest, AddBackslashTable) {
  Use936();
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "\\"},
      {"C:\\", "C:\\"},
      {"C:", "C:\\"},
      {"C:\\dir", "C:\\dir\\"},
      // Ends in a character whose trail byte is 0x5C, not in a backslash.
      {"C:\\\x81\x5C", "C:\\\x81\x5C\\"},
  };
  for (const Case& c : cases) {
    PathBuffer b(c.in);
    EXPECT_EQ(AddBackslash(b.text), b.text);
    EXPECT_STREQ(b.text, c.out) << "input: " << c.in;
  }
}

TEST_F(PathTextTest, AddBackslashLeavesAFullBufferAlone) {
  PathBuffer b(std::string(8191, 'a'));
  AddBackslash(b.text);
  EXPECT_EQ(strlen(b.text), 8191u);
  EXPECT_EQ(b.text[8190], 'a');
}

TEST_F(PathTextTest, FindSubstringNoCase) {
  Use936();
  char text[] = "[Version]\r\nx=1\r\n[rename]\r\nA=B\r\n";
  std::string before = text;
  char* found = FindSubstringNoCase(text, "[Rename]\r\n");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found - text, 16);
  EXPECT_EQ(before, text) << "the text must be unchanged";

  char shortText[] = "[Ren";
  EXPECT_EQ(FindSubstringNoCase(shortText, "[Rename]"), nullptr);
  char atEnd[] = "xxABC";
  EXPECT_EQ(FindSubstringNoCase(atEnd, "abc"), atEnd + 2);
  char none[] = "abd abd";
  EXPECT_EQ(FindSubstringNoCase(none, "ABC"), nullptr);

  // Matches start on characters only: the trail byte 'A' of the first
  // character is no match for "AB" ...
  char dbcs[] =
      "\x81"
      "AB";
  EXPECT_EQ(FindSubstringNoCase(dbcs, "AB"), nullptr);
  // ... and a trail byte is compared exactly, not case-folded.
  char trail[] =
      "\x81"
      "a";
  EXPECT_EQ(FindSubstringNoCase(trail,
                                "\x81"
                                "A"),
            nullptr);
  EXPECT_EQ(FindSubstringNoCase(trail,
                                "\x81"
                                "a"),
            trail);
}

TEST_F(PathTextTest, CopyBytes) {
  char buffer[16] = "abcdefgh";
  CopyBytes(buffer, buffer + 2, 6);  // overlapping, destination below
  EXPECT_EQ(std::string(buffer, 8), "cdefghgh");

  char untouched[4] = "xyz";
  CopyBytes(untouched, "abc", 0);
  CopyBytes(untouched, "abc", -5);
  EXPECT_STREQ(untouched, "xyz");
}

TEST_F(PathTextTest, CopyStringTruncatesAt8191Characters) {
  std::string longText(9000, 'q');
  static char out[8192 + 16];
  memset(out, 'Z', sizeof out);
  EXPECT_EQ(CopyString(out, longText.c_str()), out);
  EXPECT_EQ(strlen(out), 8191u);
  EXPECT_EQ(out[8193], 'Z');
}

TEST_F(PathTextTest, FormatInt) {
  struct Case {
    int32_t value;
    const char* text;
  } cases[] = {
      {0, "0"}, {7, "7"}, {-42, "-42"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}};
  for (const Case& c : cases) {
    char out[16];
    EXPECT_EQ(FormatInt(out, c.value), static_cast<int>(strlen(c.text)));
    EXPECT_STREQ(out, c.text);
  }
  // The 64-bit writer past the 32-bit range.
  struct Case64 {
    int64_t value;
    const char* text;
  } cases64[] = {{0, "0"},
                 {-1, "-1"},
                 {4294967296, "4294967296"},
                 {-4294967297, "-4294967297"},
                 {INT64_MAX, "9223372036854775807"}};
  for (const Case64& c : cases64) {
    char out[24];
    EXPECT_EQ(FormatInt64(out, c.value), static_cast<int>(strlen(c.text)));
    EXPECT_STREQ(out, c.text);
  }
}

TEST_F(PathTextTest, CharStepping) {
  Use936();
  const char text[] = "a\x81\x5C\x81\x81\\";
  // Forward: a | 81 5C | 81 81 | backslash
  EXPECT_EQ(CharNext(text), text + 1);
  EXPECT_EQ(CharNext(text + 1), text + 3);
  EXPECT_EQ(CharNext(text + 3), text + 5);
  EXPECT_EQ(CharNext(text + 6), text + 6);
  // Backward from the end gives the same boundaries.
  EXPECT_EQ(CharPrev(text, text + 6), text + 5);
  EXPECT_EQ(CharPrev(text, text + 5), text + 3);
  EXPECT_EQ(CharPrev(text, text + 3), text + 1);
  EXPECT_EQ(CharPrev(text, text + 1), text);
  EXPECT_EQ(CharPrev(text, text), text);
  EXPECT_EQ(FindChar(text, '\\'), text + 5);
  EXPECT_EQ(FindChar(text, 'z'), text + 6);
}

TEST_F(PathTextTest, IsAbsolutePath) {
  EXPECT_EQ(IsAbsolutePath("C:"), 1);
  EXPECT_EQ(IsAbsolutePath("z:\\x"), 1);
  EXPECT_EQ(IsAbsolutePath("\\\\s"), 1);
  EXPECT_EQ(IsAbsolutePath("\\x"), 0);
  EXPECT_EQ(IsAbsolutePath("1:\\"), 0);
  EXPECT_EQ(IsAbsolutePath("dir"), 0);
  EXPECT_EQ(IsAbsolutePath(""), 0);
}

// The shift-and-subtract division against the compiler's, on the edges
// and on random values.
TEST(DivideU64, MatchesTheNativeDivision) {
  std::vector<std::pair<uint64_t, uint32_t>> cases = {
      {0, 1},
      {1, 1},
      {UINT64_MAX, 1},
      {UINT64_MAX, 10},
      {UINT64_MAX, UINT32_MAX},
      {uint64_t(1) << 63, 3},
      {12345678901234567890u, 0x80000001u},
      {99, 100},
      {100, 100},
      {0xFFFFFFFFull, 0xFFFFFFFFu},
  };
  std::mt19937_64 random(5);
  for (int i = 0; i < 1000; ++i)
    cases.push_back({random(), uint32_t(random() >> (random() % 32)) | 1});
  for (const auto& [dividend, divisor] : cases) {
    uint32_t remainder = 0;
    EXPECT_EQ(DivideU64(dividend, divisor, &remainder), dividend / divisor)
        << dividend << " / " << divisor;
    EXPECT_EQ(remainder, dividend % divisor) << dividend << " % " << divisor;
  }
  char text[24];
  EXPECT_EQ(FormatInt64(text, INT64_MIN), 20);
  EXPECT_STREQ(text, "-9223372036854775808");
  EXPECT_EQ(FormatInt(text, INT32_MIN), 11);
  EXPECT_STREQ(text, "-2147483648");
}

}  // namespace
}  // namespace kiln
