// The background window's gradient: the client area is painted in bands
// of 4 pixels from the top, each band in one colour that runs linearly
// from the top colour at y = 0 towards the bottom colour at y = height.
#ifndef KILN_UI_BACKGROUND_BANDS_H
#define KILN_UI_BACKGROUND_BANDS_H

#include <stdint.h>

namespace kiln {

constexpr int32_t kBandHeight = 4;

// Bands in a client area `height` pixels high; the last may be cut short.
constexpr int32_t BandCount(int32_t height) {
  return height > 0 ? (height + kBandHeight - 1) / kBandHeight : 0;
}

// The colour of the band that starts at `y`: each of red, green and blue
// (bytes 0 to 2 of the COLORREFs) is (top x (height - y) + bottom x y) /
// height, the remainder dropped.
constexpr uint32_t BandColor(uint32_t top, uint32_t bottom, int32_t y, int32_t height) {
  uint32_t color = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t high = (top >> shift) & 0xFF;
    uint32_t low = (bottom >> shift) & 0xFF;
    uint32_t part = (high * uint32_t(height - y) + low * uint32_t(y)) / uint32_t(height);
    color |= part << shift;
  }
  return color;
}

}  // namespace kiln

#endif
