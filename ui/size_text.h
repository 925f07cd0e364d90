// The texts of the space a selection needs and a drive has free, as the
// directory and components pages show them: a prefix, the size with one
// decimal in the largest fitting unit, and the language table's words.
#ifndef KILN_UI_SIZE_TEXT_H
#define KILN_UI_SIZE_TEXT_H

#include <stdint.h>

namespace kiln {

// Language strings of the size texts.
enum : int32_t {
  kFreeSpaceLabel = 3,      // prefix of the free-space text
  kRequiredSpaceLabel = 4,  // prefix of the required-space text
  kSizeSuffix = 32,         // written after the unit
  kUnitKilobytes = 33,      // 34 megabytes, 35 gigabytes
};

// Whether the chosen language table has a required-space label: without
// one the pages write neither size text.
bool HaveSizeTexts();

// Room for a size text: an expanded prefix, the number and two words.
constexpr int kSizeTextSize = 8192 + 96;

// `out` (kSizeTextSize bytes) = the expansion of `prefixRef`, then `sizeKb` as
// "whole.tenth", the unit and the suffix. The tenth is rounded to the
// nearest except for sizes from 0xFFFF3333 KB on, where rounding would
// wrap. Returns `out`.
char* FormatSizeText(char* out, uint32_t sizeKb, int32_t prefixRef);

}  // namespace kiln

#endif
