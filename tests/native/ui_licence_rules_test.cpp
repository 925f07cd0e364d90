// The licence page's decisions: the accepted state, the licence data's
// format byte, the pieces the text streams in, and which links open.
#include "ui/licence_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "format/script_image.h"

namespace kiln {
namespace {

TEST(LicenceRules, AcceptedStateFromAndIntoThePageFlags) {
  EXPECT_TRUE(StartsAccepted(0)) << "no accept control: Next at once";
  EXPECT_TRUE(StartsAccepted(PF_NEXT_ENABLED));
  EXPECT_FALSE(StartsAccepted(PF_ACCEPT_CONTROL));
  EXPECT_TRUE(StartsAccepted(PF_ACCEPT_CONTROL | PF_ACCEPTED));

  const uint32_t flags = PF_ACCEPT_CONTROL | PF_NEXT_ENABLED;
  EXPECT_EQ(WithAccepted(flags, true), flags | PF_ACCEPTED);
  EXPECT_EQ(WithAccepted(flags | PF_ACCEPTED, false), flags);
}

TEST(LicenceRules, DataSplitsIntoFormatAndText) {
  const struct {
    const char* data;
    int32_t format;
    const char* text;
  } cases[] = {
      {"\x01plain", 1, "plain"},
      {"\x02{\\rtf1 x}", 2, "{\\rtf1 x}"},
      {"\x05odd", 5, "odd"},   // passed on as it is
      {"\xFFneg", -1, "neg"},  // sign-extended
      {"", 0, ""},             // no format byte: nothing past the end is read
      {"\x01", 1, ""},
  };
  for (const auto& c : cases) {
    const LicenceData data = SplitLicenceData(c.data);
    EXPECT_EQ(data.format, c.format) << c.text;
    EXPECT_STREQ(data.text, c.text);
  }
  EXPECT_STREQ(SplitLicenceData(nullptr).text, "");
}

TEST(LicenceRules, TextStreamsInPiecesUntilAnEmptyOne) {
  const std::string text = "abcdefghij";
  uint32_t position = 0;
  char buffer[4];
  std::string streamed;
  int32_t n;
  int pieces = 0;
  while ((n = NextLicencePiece(text.c_str(), &position, buffer, sizeof buffer)) > 0) {
    EXPECT_LE(n, 3);
    EXPECT_EQ(int32_t(strlen(buffer)), n);
    streamed += buffer;
    ++pieces;
  }
  EXPECT_EQ(streamed, text);
  EXPECT_EQ(pieces, 4);
  EXPECT_EQ(position, text.size());
  EXPECT_EQ(NextLicencePiece(text.c_str(), &position, buffer, sizeof buffer), 0);
}

TEST(LicenceRules, OnlyLinksShorterThan16384CharactersOpen) {
  EXPECT_TRUE(LinkFits(10, 10 + 0x3FFF));
  EXPECT_FALSE(LinkFits(10, 10 + 0x4000));
  EXPECT_FALSE(LinkFits(10, 9)) << "a reversed range counts as huge";
  EXPECT_GE(kLinkBufferSize, 2 * 0x3FFF + 1) << "room for double-byte characters";
}

}  // namespace
}  // namespace kiln
