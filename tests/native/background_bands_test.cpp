// The background gradient's bands: how many, where the last one starts,
// and each band's colour per channel.
#include <gtest/gtest.h>

#include <stdint.h>

#include "ui/background_bands.h"

namespace kiln {
namespace {

uint32_t Channel(uint32_t color, int index) { return (color >> (8 * index)) & 0xFF; }

TEST(BackgroundBands, CountCoversTheHeightInStepsOfFour) {
  struct Case {
    int32_t height, bands;
  } cases[] = {{600, 150}, {601, 151}, {599, 150}, {4, 1}, {1, 1}, {0, 0}, {-3, 0}};
  for (const Case& c : cases) EXPECT_EQ(BandCount(c.height), c.bands) << "height " << c.height;
}

TEST(BackgroundBands, SixHundredPixelsRunFromTopToNearlyBottom) {
  const uint32_t top = 0x00C08040;     // red 0x40, green 0x80, blue 0xC0
  const uint32_t bottom = 0x001030F0;  // red 0xF0, green 0x30, blue 0x10
  const int32_t height = 600;
  const int32_t lastY = (BandCount(height) - 1) * kBandHeight;
  ASSERT_EQ(lastY, 596);
  EXPECT_EQ(BandColor(top, bottom, 0, height), top);
  for (int channel = 0; channel < 3; ++channel) {
    uint32_t expected = (Channel(top, channel) * 4 + Channel(bottom, channel) * 596) / 600;
    EXPECT_EQ(Channel(BandColor(top, bottom, lastY, height), channel), expected) << channel;
  }
}

TEST(BackgroundBands, EachChannelIsInterpolatedOnItsOwnAndRoundedDown) {
  // Channels that fall, rise and stay, with a remainder to drop: at
  // y = 100 of 300, red (0xFF * 200 + 0) / 300 = 170, green
  // (0 + 0xFF * 100) / 300 = 85, blue stays 7.
  EXPECT_EQ(BandColor(0x000700FF, 0x0007FF00, 100, 300), 0x000755AAu);
  // The byte above blue is never carried into the result.
  EXPECT_EQ(BandColor(0xFF000000, 0xFF000000, 8, 16), 0u);
  // Full-range channels at the last row of a tall window do not overflow.
  EXPECT_EQ(BandColor(0x00FFFFFF, 0x00000000, 4000, 4004), 0x00000000u);
  EXPECT_EQ(BandColor(0x00000000, 0x00FFFFFF, 4000, 4004), 0x00FEFEFEu);
}

}  // namespace
}  // namespace kiln
