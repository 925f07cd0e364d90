/*
 * Checks EncodeText, which turns text with $ names and codes into coded bytes, and
 * DescribeEncoded, which turns such bytes back into text. Tables of literal bytes pin the encoding
 * first, and a loop over numbers then checks the operand arithmetic. Malformed text must end in a
 * StringSyntaxError that carries a column. The last test joins both functions: it encodes,
 * describes and encodes again, and the bytes must not change. The tests share no state, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "builder/string_encoding.h"
#include "format/script_image.h"

namespace kiln::builder {
namespace {

// Takes ints because a value such as 252 in a list of char would be a narrowing error where char
// is signed.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

struct EncodeCase {
  const char* text;
  std::string encoded;
};

TEST(BuilderStringEncoding, EncodesTheTextSyntax) {
  // Bytes 252 to 255 are codes, so as plain text each gets a 252 in front, while 0xFB passes
  // unchanged. A variable is 253 and two operand bytes: $39 gives 0x80 | 39 = 0xA7, then 0x80. The
  // literal after \xFC is split because the hex escape would otherwise take in the b.
  const EncodeCase cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"\xFB", "\xFB"},
      {"a\xFC"
       "b\xFD\xFE\xFF",
       Bytes({'a', 252, 252, 'b', 252, 253, 252, 254, 252, 255})},
      {"cost: 5$$", "cost: 5$"},
      {"$$INSTDIR", "$INSTDIR"},
      {"$0", Bytes({253, 0x80, 0x80})},
      {"$9x", Bytes({253, 0x89, 0x80, 'x'})},
      {"$39", Bytes({253, 0x80 | 39, 0x80})},
      {"${1}0", Bytes({253, 0x81, 0x80, '0'})},
      {"$INSTDIR\\app", Bytes({253, 0x80 | 21, 0x80, '\\', 'a', 'p', 'p'})},
      {"${TEMP}DIR", Bytes({253, 0x80 | 25, 0x80, 'D', 'I', 'R'})},
      {"$CMDLINE$HWNDPARENT$CLICKTEXT",
       Bytes({253, 0x80 | 20, 0x80, 253, 0x80 | 29, 0x80, 253, 0x80 | 30, 0x80})},
      {"$(L:0)", Bytes({255, 0x80, 0x80})},
      {"$(L:23).", Bytes({255, 0x80 | 23, 0x80, '.'})},
      {"$[F:0x1A,0x23]", Bytes({254, 0x1A, 0x23})},
      {"$[F:38,38]", Bytes({254, 38, 38})},
      {"$[F:0x85,0xFF]", Bytes({254, 0x85, 0xFF})},
      {"$SYSDIR\\x", Bytes({254, 0x25, 0x25, '\\', 'x'})},
      {"$WINDIR", Bytes({254, 0x24, 0x24})},
      // Shell folders: the user's CSIDL, then the all-users one.
      {"$PROGRAMFILES\\App", Bytes({254, 0x26, 0x26, '\\', 'A', 'p', 'p'})},
      {"$SMPROGRAMS", Bytes({254, 0x02, 0x17})},
      {"$DESKTOP", Bytes({254, 0x10, 0x19})},
      {"$APPDATA", Bytes({254, 0x1A, 0x23})},
      {"$LOCALAPPDATA", Bytes({254, 0x1C, 0x1C})},
      {"$COMMONFILES", Bytes({254, 0x2B, 0x2B})},
      {"$QUICKLAUNCH", Bytes({254, 0x1A, 0x1A})},
      // Read from the 64-bit registry view: value name at 1 (17), default
      // text at 32 (36); digits belong to these names only.
      {"$PROGRAMFILES64\\A", Bytes({254, 0xC1, 32, '\\', 'A'})},
      {"${COMMONFILES64}", Bytes({254, 0xD1, 36})},
      {"$PROGRAMFILES6", Bytes({254, 0x26, 0x26, '6'})},
      {"$INSTDIR64", Bytes({253, 0x80 | 21, 0x80, '6', '4'})},
  };
  for (const EncodeCase& c : cases) {
    EXPECT_EQ(EncodeText(c.text).bytes, c.encoded) << "text: " << c.text;
  }
}

// The reader takes 7 bits from each operand byte, low first, and ignores
// bit 7; no operand byte may be 0.
TEST(BuilderStringEncoding, NumbersSplitIntoSevenBitHalves) {
  // 127 and 128 lie on either side of the carry into the second byte, and 16383 is the largest
  // 14-bit value. For 200 the low half is 72 and the high half 1, as 1 * 128 + 72 = 200.
  for (int n : {0, 1, 127, 128, 129, 200, 1000, 16383}) {
    const std::string encoded = EncodeText("$(L:" + std::to_string(n) + ")").bytes;
    // Must stop the test on failure, since the next lines index bytes 1 and 2.
    ASSERT_EQ(encoded.size(), 3u);
    const uint8_t b1 = static_cast<uint8_t>(encoded[1]);
    const uint8_t b2 = static_cast<uint8_t>(encoded[2]);
    EXPECT_EQ(static_cast<uint8_t>(encoded[0]), STR_LANGUAGE);
    EXPECT_EQ((b2 & 0x7F) * 128 + (b1 & 0x7F), n);
    EXPECT_NE(b1, 0);
    EXPECT_NE(b2, 0);
  }
  EXPECT_EQ(EncodeText("$(L:0x3FFF)").bytes, Bytes({255, 0xFF, 0xFF}));
  EXPECT_EQ(EncodeText("$(L:200)").highestLanguageString, 200);
  // The highest number counts, not the last one; with no language string the result is -1, which
  // keeps it apart from string 0.
  EXPECT_EQ(EncodeText("$(L:3)$(L:40)$(L:7)").highestLanguageString, 40);
  EXPECT_EQ(EncodeText("$0").highestLanguageString, -1);
}

// The text is a std::string so that a row can hold a zero byte. Columns count from 1 and point at
// the $ that opens the bad part: 8 in "price 5$".
struct ErrorCase {
  std::string text;
  size_t column;
};

TEST(BuilderStringEncoding, RejectsMalformedTextWithItsColumn) {
  const ErrorCase cases[] = {
      {"$", 1},
      {"price 5$", 8},
      {"$40", 1},
      {"ab$100", 3},
      {"${40}", 1},
      {"${1", 1},
      {"$FOO", 1},
      {"$instdir", 1},
      {"${NOPE}", 1},
      {"$%", 1},
      {"$(L:16384)", 1},
      {"$(L:5", 1},
      {"$(L:)", 1},
      {"$(X:5)", 1},
      {"x$[F:0x1A,0]", 2},
      {"$[F:0,0x1A]", 1},
      {"$[F:256,1]", 1},
      {"$[F:1]", 1},
      {std::string("a\0b", 3), 2},
  };
  for (const ErrorCase& c : cases) {
    try {
      EncodeText(c.text);
      // Records the failure without leaving the loop, so the remaining rows still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const StringSyntaxError& error) {
      EXPECT_EQ(error.column(), c.column) << c.text << ": " << error.what();
    }
  }
}

TEST(BuilderStringEncoding, FolderCodeWithZeroByteSaysWhy) {
  try {
    EncodeText("$[F:0x1A,0]");
    FAIL();
  } catch (const StringSyntaxError& error) {
    EXPECT_NE(std::string(error.what()).find("zero byte"), std::string::npos) << error.what();
  }
}

TEST(BuilderStringEncoding, DescribeGivesTextThatEncodesAgain) {
  for (const char* text :
       {"plain", "$INSTDIR\\a$$b", "${3}x$(L:300)", "$[F:26,35]\\Quick", "\xFC\xFF end", "${39}",
        "${INSTDIR}x", "$SYSDIR\\a", "$WINDIR", "$[F:0x24,0x24]b", "$[F:0x25,0x1A]",
        "$PROGRAMFILES64\\x", "${PROGRAMFILES}64", "${COMMONFILES64}"}) {
    const std::string encoded = EncodeText(text).bytes;
    // Compares bytes, not text, because one encoding has several spellings: $[F:26,35] and
    // $APPDATA both give 254, 0x1A, 0x23.
    EXPECT_EQ(EncodeText(DescribeEncoded(encoded)).bytes, encoded) << text;
  }
  // A variable code with only one of its two operand bytes.
  EXPECT_EQ(DescribeEncoded(Bytes({253, 0x80 | 21})), "$<cut>");
  EXPECT_EQ(DescribeEncoded("a\tb"), "a\\x09b");
  EXPECT_EQ(DescribeEncoded(EncodeText("$WINDIR\\x").bytes), "$WINDIR\\x");
  EXPECT_EQ(DescribeEncoded(Bytes({254, 0x02, 0x17, '\\', 'K'})), "$SMPROGRAMS\\K");
  EXPECT_EQ(DescribeEncoded(Bytes({254, 0x02, 0x17, 'K'})), "$[F:2,23]K") << "a name would join";
  // Without the braces the digits would join the name and read back as $PROGRAMFILES64, a
  // different folder code.
  EXPECT_EQ(DescribeEncoded(Bytes({254, 0x26, 0x26, '6', '4'})), "${PROGRAMFILES}64");
  EXPECT_EQ(DescribeEncoded(Bytes({254, 0xC1, 32})), "$PROGRAMFILES64");
}

}  // namespace
}  // namespace kiln::builder
