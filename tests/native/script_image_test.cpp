/*
 * Builds small script images in memory, damages or rearranges them through their header, and
 * checks what the validator, the binder and the lookups do with each. Every image starts as an
 * ImageSpec turned into bytes by WriteImage, and HeaderOf then edits those bytes in place. Order
 * matters: ValidateScriptImage must accept a buffer before BindScriptImage takes it, and only
 * binding fills the process-wide state (LoadedHeader, Blocks, StringBlockSize) that BlockBytes,
 * LanguageTableAt and ResolveStringRef are tested against. That state points into the test's own
 * vector, so the binding tests use a fixture that clears it.
 */
#include "script/script_image.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/native/script_test_image.h"

namespace kiln {
namespace {

using test::AddText;
using test::HeaderOf;
using test::ImageSpec;
using test::WriteImage;

// Two languages with two strings each, and a balanced pair of groups.
ImageSpec GoodSpec() {
  // The string block comes to 13 bytes: the leading zero, "hello" at 1 and "world" at 7, each with
  // its terminator. Each language table is 10 + 2 * 4 = 18 bytes. Tests below rely on these sizes
  // and on the six section records.
  ImageSpec spec;
  int32_t hello = AddText(spec.strings, "hello");
  int32_t world = AddText(spec.strings, "world");
  spec.languages = {{uint32_t(hello), uint32_t(world)}, {uint32_t(world), uint32_t(hello)}};
  spec.sectionFlags = {SF_GROUP_START, SF_SELECTED, SF_GROUP_START, 0, SF_GROUP_END, SF_GROUP_END};
  return spec;
}

// Works because the writer puts the language tables directly after the strings. Call it before
// changing either offset, or the difference no longer gives the block's size.
uint32_t StringBlockBytes(std::vector<uint8_t>& image) {
  return HeaderOf(image).blocks[BLOCK_LANGUAGES].offset -
         HeaderOf(image).blocks[BLOCK_STRINGS].offset;
}

// Tests that bind images forget them afterwards: the buffers die with
// the test.
class ScriptImageBinding : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends the test early, so a failed test does not leave pointers to a
  // freed buffer either.
  void TearDown() override { test::Unbind(); }
};
using StringRefs = ScriptImageBinding;

// One way to spoil an image. `apply` edits the bytes in place and may also resize the vector;
// `name` identifies the case when its expectation fails.
struct Damage {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> apply;
};

TEST(ScriptImageValidation, AcceptsWellFormedImages) {
  std::vector<uint8_t> image = WriteImage(GoodSpec());
  EXPECT_TRUE(ValidateScriptImage(image.data(), uint32_t(image.size())));

  // Tables without language strings, and a block ending exactly at the end.
  ImageSpec bare;
  bare.languages = {{}};
  image = WriteImage(bare);
  ASSERT_EQ(HeaderOf(image).languageTableSize, 10u);
  // Two instructions of 28 bytes take 56, so the block's end equals the image size, the last
  // position allowed.
  HeaderOf(image).blocks[BLOCK_CODE] = {uint32_t(image.size() - 56), 2};
  EXPECT_TRUE(ValidateScriptImage(image.data(), uint32_t(image.size())));

  // A record with both group bits opens a group.
  ImageSpec both = GoodSpec();
  both.sectionFlags = {SF_GROUP_START | SF_GROUP_END, SF_GROUP_END};
  image = WriteImage(both);
  EXPECT_TRUE(ValidateScriptImage(image.data(), uint32_t(image.size())));
}

TEST(ScriptImageValidation, RejectsEachKindOfDamage) {
  const Damage damages[] = {
      {"image smaller than the header", [](auto& i) { i.resize(sizeof(ScriptHeader) - 1); }},
      {"page block past the end",
       [](auto& i) {
         // A page takes 64 bytes, so starting 63 before the end overshoots by a single byte.
         HeaderOf(i).blocks[BLOCK_PAGES] = {uint32_t(i.size() - 63), 1};
       }},
      {"section block past the end",
       [](auto& i) { HeaderOf(i).blocks[BLOCK_SECTIONS].count += 1; }},
      {"code block past the end",
       [](auto& i) {
         HeaderOf(i).blocks[BLOCK_CODE] = {uint32_t(i.size() - 55), 2};
       }},
      // 64 x 2^26 is 2^32: zero when computed in 32 bits.
      {"page count that wraps 32 bits",
       [](auto& i) {
         // With the product wrapped to zero, this would pass for an empty block at offset 300,
         // well inside the image.
         HeaderOf(i).blocks[BLOCK_PAGES] = {300, 0x04000000};
       }},
      {"code count that wraps 32 bits",
       [](auto& i) { HeaderOf(i).blocks[BLOCK_CODE].count = 0xFFFFFFFF; }},
      {"offset near 4 GB",
       [](auto& i) {
         // The count is zero, so the offset alone must be refused: an empty block still has to lie
         // within the image.
         HeaderOf(i).blocks[BLOCK_CODE] = {0xFFFFFFF0, 0};
       }},
      {"no language table", [](auto& i) { HeaderOf(i).blocks[BLOCK_LANGUAGES].count = 0; }},
      {"languageTableSize below 10", [](auto& i) { HeaderOf(i).languageTableSize = 9; }},
      {"language tables past the end",
       [](auto& i) { HeaderOf(i).blocks[BLOCK_LANGUAGES].count = 10; }},
      {"language table size that wraps 32 bits",
       [](auto& i) { HeaderOf(i).languageTableSize = 0x80000000; }},
      {"language string offset at the string block's end",
       [](auto& i) {
         // Offsets run from 0 to size - 1, so the size itself (13) is the smallest bad value. It
         // goes into the second table, past 18 bytes of first table and the 10-byte head, which
         // shows that later tables are checked too.
         uint32_t end = StringBlockBytes(i);
         memcpy(i.data() + HeaderOf(i).blocks[BLOCK_LANGUAGES].offset + 10 + 18, &end, 4);
       }},
      {"string block not ending in a zero byte",
       [](auto& i) { i[HeaderOf(i).blocks[BLOCK_LANGUAGES].offset - 1] = 'x'; }},
      {"string block offset at the image end",
       [](auto& i) { HeaderOf(i).blocks[BLOCK_STRINGS].offset = uint32_t(i.size()); }},
      {"colour block past the end",
       [](auto& i) { HeaderOf(i).blocks[BLOCK_COLORS].offset = uint32_t(i.size() + 1); }},
      {"font block shorter than a LOGFONTA",
       [](auto& i) { HeaderOf(i).blocks[BLOCK_BACKGROUND_FONT].offset += 1; }},
      {"caption painted without a font",
       [](auto& i) {
         // An empty font block at the image's end is acceptable by itself; the text colour set
         // below is what makes the font necessary.
         HeaderOf(i).blocks[BLOCK_BACKGROUND_FONT] = {uint32_t(i.size()), 0};
         HeaderOf(i).backgroundTopColor = 0x00FF0000;
         HeaderOf(i).backgroundTextColor = 0x00FFFFFF;
       }},
  };
  for (const Damage& damage : damages) {
    // Each case starts from a new image, so a refusal can come only from its own damage.
    std::vector<uint8_t> image = WriteImage(GoodSpec());
    damage.apply(image);
    EXPECT_FALSE(ValidateScriptImage(image.data(), uint32_t(image.size()))) << damage.name;
  }
}

// The runtime writes page and section records (a section's name is
// expanded into it when the language is chosen) and brushes into colour
// records. Each layout below passes every other rule, so only the overlap
// refuses it: written over the header, a name would change the language
// table size the string lookups trust; over the string block, a field could
// replace the zero that ends it.
TEST(ScriptImageValidation, RejectsWrittenBlocksOverValidatedBytes) {
  const Damage overlaps[] = {
      {"sections over the header", [](auto& i) { HeaderOf(i).blocks[BLOCK_SECTIONS].offset = 0; }},
      {"sections over the string block's start",
       [](auto& i) {
         // Places the six records so that their end reaches just one byte into the string block.
         HeaderOf(i).blocks[BLOCK_SECTIONS].offset =
             HeaderOf(i).blocks[BLOCK_STRINGS].offset - 6 * sizeof(SectionRecord) + 1;
       }},
      {"a page over the language tables",
       [](auto& i) {
         // The 36 bytes of tables and 60 of font leave room for a 64-byte page, so the bounds
         // check passes.
         HeaderOf(i).blocks[BLOCK_PAGES] = {HeaderOf(i).blocks[BLOCK_LANGUAGES].offset, 1};
       }},
      {"a page over the first section",
       [](auto& i) {
         HeaderOf(i).blocks[BLOCK_PAGES] = {uint32_t(sizeof(ScriptHeader)), 1};
       }},
      {"colours from the string block on",
       [](auto& i) {
         // The spec has no colour records, so the count is 0 and the refusal rests on where the
         // block starts.
         HeaderOf(i).blocks[BLOCK_COLORS].offset = HeaderOf(i).blocks[BLOCK_STRINGS].offset;
       }},
      {"colours from the image's start",
       [](auto& i) { HeaderOf(i).blocks[BLOCK_COLORS].offset = 0; }},
  };
  const std::vector<uint8_t> good = WriteImage(GoodSpec());
  ASSERT_TRUE(ValidateScriptImage(good.data(), uint32_t(good.size())));
  for (const Damage& overlap : overlaps) {
    std::vector<uint8_t> image = good;
    overlap.apply(image);
    EXPECT_FALSE(ValidateScriptImage(image.data(), uint32_t(image.size()))) << overlap.name;
  }
  // Blocks only read may lie anywhere: code over the header and the strings.
  std::vector<uint8_t> image = good;
  // The division rounds down, so the code block never reaches past the image's end.
  HeaderOf(image).blocks[BLOCK_CODE] = {0, uint32_t(image.size() / sizeof(Instruction))};
  EXPECT_TRUE(ValidateScriptImage(image.data(), uint32_t(image.size())));
}

TEST(ScriptImageValidation, AllowsAMissingFontWhenNoCaptionIsPainted) {
  std::vector<uint8_t> image = WriteImage(GoodSpec());
  HeaderOf(image).blocks[BLOCK_BACKGROUND_FONT] = {uint32_t(image.size()), 0};
  HeaderOf(image).backgroundTopColor = 0x00FF0000;  // a gradient, but no caption
  EXPECT_TRUE(ValidateScriptImage(image.data(), uint32_t(image.size())));
}

TEST(ScriptImageValidation, RejectsUnbalancedGroups) {
  // The third case has as many ends as starts, but its depth goes 1, 0, -1: the order counts, not
  // just the totals. The last opens a group that nothing closes.
  const std::vector<uint32_t> unbalanced[] = {
      {SF_GROUP_START},
      {SF_GROUP_END},
      {SF_GROUP_START, SF_GROUP_END, SF_GROUP_END, SF_GROUP_START},
      {SF_GROUP_START, SF_GROUP_START, SF_GROUP_END},
      {SF_GROUP_START | SF_GROUP_END},
  };
  for (const auto& flags : unbalanced) {
    ImageSpec spec = GoodSpec();
    spec.sectionFlags = flags;
    std::vector<uint8_t> image = WriteImage(spec);
    EXPECT_FALSE(ValidateScriptImage(image.data(), uint32_t(image.size())))
        << "first flags " << flags[0] << ", " << flags.size() << " records";
  }
}

TEST_F(ScriptImageBinding, BindsOnlyTheImageValidatedLast) {
  std::vector<uint8_t> image = WriteImage(GoodSpec());
  std::vector<uint8_t> other = image;
  ASSERT_TRUE(ValidateScriptImage(image.data(), uint32_t(image.size())));
  // The bytes are identical, so it is the buffer's address that is refused. The failed attempt
  // leaves the accepted image bindable, as the next line needs.
  EXPECT_FALSE(BindScriptImage(other.data(), 0));
  ASSERT_TRUE(BindScriptImage(image.data(), 1234));

  const ScriptHeader& header = HeaderOf(image);
  EXPECT_EQ(LoadedHeader, &header);
  EXPECT_EQ(RecordBase, 1234);
  EXPECT_EQ(header.blocks[BLOCK_DATA].offset, 1234u);
  EXPECT_EQ(ImageSize, image.size());
  EXPECT_EQ(StringBlockSize, StringBlockBytes(image));
  // The data block is left out because its offset now holds the record base, not a position in the
  // image.
  for (int block = 0; block < BLOCK_DATA; ++block) {
    EXPECT_EQ(Blocks[block].address, image.data() + header.blocks[block].offset) << block;
    EXPECT_EQ(Blocks[block].count, header.blocks[block].count) << block;
  }
  EXPECT_EQ(LanguageStrings, nullptr);
  EXPECT_EQ(LanguageStringCount(), 2u);
  EXPECT_EQ(LanguageTableAt(1), Blocks[BLOCK_LANGUAGES].address + 18);
  // There are two tables, so index 2 is the first one out of range.
  EXPECT_EQ(LanguageTableAt(2), nullptr);

  // A refused image forgets the accepted one.
  std::vector<uint8_t> bad = image;
  HeaderOf(bad).languageTableSize = 3;
  EXPECT_FALSE(ValidateScriptImage(bad.data(), uint32_t(bad.size())));
  EXPECT_FALSE(BindScriptImage(image.data(), 0));
}

TEST_F(ScriptImageBinding, BlockBytesStayInsideTheirBlock) {
  ImageSpec spec = GoodSpec();
  std::vector<uint8_t> image = WriteImage(spec);
  ASSERT_TRUE(test::BindForTest(image));
  uint32_t strings = uint32_t(spec.strings.size());
  EXPECT_EQ(BlockBytes(BLOCK_STRINGS, 0, strings), Blocks[BLOCK_STRINGS].address);
  EXPECT_EQ(BlockBytes(BLOCK_STRINGS, 1, strings), nullptr);
  EXPECT_EQ(BlockBytes(BLOCK_SECTIONS, 5 * 8216, 8216), Blocks[BLOCK_SECTIONS].address + 5 * 8216);
  EXPECT_EQ(BlockBytes(BLOCK_SECTIONS, 6 * 8216, 1), nullptr);
  EXPECT_EQ(BlockBytes(BLOCK_BACKGROUND_FONT, 0, 60), Blocks[BLOCK_BACKGROUND_FONT].address);
  EXPECT_EQ(BlockBytes(BLOCK_BACKGROUND_FONT, 0, 61), nullptr);
  // In 32 bits this sum wraps to 0x10, which would look like a small range near the block's start.
  EXPECT_EQ(BlockBytes(BLOCK_COLORS, 0xFFFFFFF0, 0x20), nullptr);
  EXPECT_EQ(BlockBytes(BLOCK_DATA, 0, 0), nullptr);
}

TEST_F(StringRefs, NamesBlockOffsetsAndLanguageStrings) {
  ImageSpec spec;
  std::vector<uint32_t> offsets;
  for (int k = 0; k < 24; ++k) offsets.push_back(AddText(spec.strings, "L" + std::to_string(k)));
  int32_t plain = AddText(spec.strings, "plain");
  spec.languages = {offsets};
  std::vector<uint8_t> image = WriteImage(spec);
  ASSERT_TRUE(ValidateScriptImage(image.data(), uint32_t(image.size())));
  ASSERT_TRUE(BindScriptImage(image.data(), 0));

  // Before a language is chosen a language string is the empty text.
  EXPECT_STREQ(ResolveStringRef(-1), "");
  // Binding leaves this null, so the choice has to follow it. The pointer skips the table's head
  // and lands on the first string offset.
  LanguageStrings = LanguageTableAt(0) + kLanguageTableHeadSize;

  const uint8_t* block = Blocks[BLOCK_STRINGS].address;
  // A negative ref picks language string -ref - 1, so -1 is string 0 and -24 is string 23. Others
  // are byte offsets and may start in the middle of a text.
  const struct {
    int32_t ref;
    const char* text;
  } cases[] = {
      {0, ""},
      {plain, "plain"},
      {plain + 2, "ain"},
      {-1, "L0"},
      {-24, "L23"},
      {-25, ""},  // language string 24: the tables have 24
      {INT32_MIN, ""},
      {int32_t(spec.strings.size()), ""},      // the first byte past the block
      {int32_t(spec.strings.size()) + 5, ""},  // inside the language tables
      {INT32_MAX, ""},
  };
  for (const auto& c : cases) {
    const char* text = ResolveStringRef(c.ref);
    EXPECT_STREQ(text, c.text) << c.ref;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(text);
    // Even a refused ref must give a pointer into the string block, not to some separate empty
    // literal.
    EXPECT_TRUE(at >= block && at < block + StringBlockSize) << c.ref;
  }
  EXPECT_STREQ(StringAt(uint32_t(plain)), "plain");
  // StringAt takes an unsigned offset, so this value is far out of range rather than a language
  // string.
  EXPECT_STREQ(StringAt(0x80000000u), "");
}

}  // namespace
}  // namespace kiln
