// The language search and its application.
#include "script/select_language.h"

#include <string.h>

#include "format/script_image.h"
#include "script/expand.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "script/sections.h"
#include "base/path_text.h"

namespace kiln {

int32_t DialogOffset;

namespace {

// The whole id, then the primary language alone (the low 10 bits).
constexpr uint16_t kIdMasks[] = {0xFFFF, 0x3FF};
// Language string 1 is the caption.
constexpr int32_t kCaptionString = LanguageString(1);

// Tables are packed and may lie at any offset.
template <typename Value>
Value LoadAt(const uint8_t* p) {
  Value value;
  memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace

uint32_t FindLanguageTable(uint16_t id) {
  uint32_t count = LoadedHeader ? Blocks[BLOCK_LANGUAGES].count : 0;
  if (count == 0) return 0;
  for (uint16_t mask : kIdMasks) {
    for (uint32_t j = count; j-- > 0;) {
      uint16_t languageId =
          LoadAt<uint16_t>(LanguageTableAt(j) + offsetof(LanguageTable, languageId));
      if (((languageId ^ id) & mask) == 0) return j;
    }
  }
  return count - 1;
}

void ApplyLanguageTable(uint32_t j, char* caption) {
  const uint8_t* table = LanguageTableAt(j);
  if (!table) return;
  DialogOffset = LoadAt<int32_t>(table + offsetof(LanguageTable, dialogOffset));
  RuntimeFlags[RF_RIGHT_TO_LEFT] = LoadAt<int32_t>(table + offsetof(LanguageTable, rightToLeft));
  LanguageStrings = table + kLanguageTableHeadSize;
  FormatInt(Variable(VAR_LANGUAGE), LoadAt<uint16_t>(table + offsetof(LanguageTable, languageId)));
  ExpandString(caption, kCaptionString);
  for (uint32_t i = 0; i < SectionCount(); ++i) {
    SectionRecord* section = SectionAt(i);
    if (section->nameRef != 0) ExpandString(section->name, section->nameRef);
  }
}

void ChooseLanguage(char* caption) {
  uint16_t id = uint16_t(ParseInt(Variable(VAR_LANGUAGE)));
  ApplyLanguageTable(FindLanguageTable(id), caption);
}

}  // namespace kiln
