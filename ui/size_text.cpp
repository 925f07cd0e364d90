#include "ui/size_text.h"

#include "base/path_text.h"
#include "format/datablock_format.h"
#include "script/expand.h"
#include "script/script_image.h"

namespace kiln {
namespace {

constexpr int32_t LanguageRef(int32_t k) { return -k - 1; }

// Appends `text` to `out`; returns the new end.
char* Append(char* out, const char* text) {
  while (*text) *out++ = *text++;
  *out = 0;
  return out;
}

// Appends language string `k`, cut to 31 bytes as the unit texts are.
char* AppendShort(char* out, int32_t k) {
  char word[32];
  const char* text = ExpandString(nullptr, LanguageRef(k));
  int n = 0;
  while (n < 31 && text[n]) {
    word[n] = text[n];
    ++n;
  }
  word[n] = 0;
  return Append(out, word);
}

}  // namespace

bool HaveSizeTexts() {
  return LanguageStrings != nullptr && LanguageStringCount() > uint32_t(kRequiredSpaceLabel) &&
         LoadLittle32(LanguageStrings + 4 * kRequiredSpaceLabel) != 0;
}

char* FormatSizeText(char* out, uint32_t sizeKb, int32_t prefixRef) {
  int shift = 0;
  int32_t unit = kUnitKilobytes;
  if (sizeKb >= 0x100000) {
    shift = 20;
    unit = kUnitKilobytes + 2;
  } else if (sizeKb >= 1024) {
    shift = 10;
    unit = kUnitKilobytes + 1;
  }
  if (sizeKb < 0xFFFF3333u) sizeKb += (uint32_t(1) << shift) / 20;

  ExpandString(out, prefixRef);
  char* end = out;
  while (*end) ++end;
  // The whole part stays below 4096 (1024 below each unit's threshold).
  end += FormatInt(end, int32_t(sizeKb >> shift));
  *end++ = '.';
  end += FormatInt(end, int32_t((((sizeKb & 0xFFFFFF) * 10) >> shift) % 10));
  *end = 0;
  end = AppendShort(end, unit);
  AppendShort(end, kSizeSuffix);
  return out;
}

}  // namespace kiln
