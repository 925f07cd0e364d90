// The language choice over an arbitrary script image that passes
// validation.
//
//   input: [0..1] the language id in VAR_LANGUAGE, little-endian | image
//
// FindLanguageTable is compared with the rule its header states (from the
// last table back: the same id, else the same primary language, else the
// last table); ChooseLanguage must then apply that table: its dialog
// offset and reading direction, its strings, the id in decimal in
// VAR_LANGUAGE, the caption as language string 1, and every named
// section's name expanded, each text ending inside its buffer.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz/bound_image.h"
#include "script/expand.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "script/sections.h"
#include "script/select_language.h"

namespace {

using namespace kiln;

void Expect(bool condition) {
  if (!condition) abort();
}

uint16_t TableId(uint32_t j) {
  uint16_t id;
  memcpy(&id, LanguageTableAt(j), sizeof id);
  return id;
}

uint32_t ModelTable(uint16_t id) {
  const uint32_t count = Blocks[BLOCK_LANGUAGES].count;
  for (uint32_t j = count; j-- > 0;) {
    if (TableId(j) == id) return j;
  }
  for (uint32_t j = count; j-- > 0;) {
    if ((TableId(j) & 0x3FF) == (id & 0x3FF)) return j;
  }
  return count - 1;
}

// A text copied out of an expansion keeps its first 8191 characters.
bool IsCopyOf(const char* text, int32_t ref) {
  return std::string(ExpandString(nullptr, ref)).substr(0, kTextSize - 1) == text;
}

char* caption;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Exactly one text long: ASan reports a write past it.
  caption = static_cast<char*>(malloc(kTextSize));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint16_t id = uint16_t(data[0] | data[1] << 8);
  data += 2;
  size -= 2;
  uint8_t* image = fuzz::BindImageCopy(data, size);
  if (!image) return 0;

  const uint32_t expected = ModelTable(id);
  Expect(FindLanguageTable(id) == expected);
  // The high bits of the number beyond 16 do not count.
  snprintf(Variables[VAR_LANGUAGE], kTextSize, "%u", uint32_t(id) | 0x30000u);
  memset(caption, 'x', kTextSize);
  // Blocks may overlap, and the names are written into the image: the
  // texts are compared only when the strings and tables stayed as they were.
  const uint8_t* strings = Blocks[BLOCK_STRINGS].address;
  const std::string stringsBefore(strings, strings + StringBlockSize);
  const uint8_t* tables = Blocks[BLOCK_LANGUAGES].address;
  const size_t tablesSize = size_t(Blocks[BLOCK_LANGUAGES].count) * LoadedHeader->languageTableSize;
  const std::string tablesBefore(tables, tables + tablesSize);
  const std::string headerBefore(image, image + sizeof(ScriptHeader));
  ChooseLanguage(caption);
  const bool textsKept =
      memcmp(headerBefore.data(), image, sizeof(ScriptHeader)) == 0 &&
      stringsBefore.compare(0, std::string::npos, reinterpret_cast<const char*>(strings),
                            StringBlockSize) == 0 &&
      tablesBefore.compare(0, std::string::npos, reinterpret_cast<const char*>(tables),
                           tablesSize) == 0;

  Expect(memchr(caption, 0, kTextSize) != nullptr);
  if (textsKept) {
    const uint8_t* table = LanguageTableAt(expected);
    Expect(LanguageStrings == table + kLanguageTableHeadSize);
    int32_t dialogOffset, rightToLeft;
    memcpy(&dialogOffset, table + offsetof(LanguageTable, dialogOffset), 4);
    memcpy(&rightToLeft, table + offsetof(LanguageTable, rightToLeft), 4);
    Expect(DialogOffset == dialogOffset);
    Expect(RuntimeFlags[RF_RIGHT_TO_LEFT] == rightToLeft);
    Expect(std::to_string(TableId(expected)) == Variables[VAR_LANGUAGE]);
    Expect(IsCopyOf(caption, LanguageString(1)));
  }
  for (uint32_t i = 0; i < SectionCount() && i < 64; ++i) {
    SectionRecord* section = SectionAt(i);
    Expect(memchr(section->name, 0, kTextSize) != nullptr);
    if (textsKept && section->nameRef != 0) Expect(IsCopyOf(section->name, section->nameRef));
  }

  memset(Variables[VAR_LANGUAGE], 0, kTextSize);
  RuntimeFlags[RF_RIGHT_TO_LEFT] = 0;
  DialogOffset = 0;
  fuzz::ReleaseImage(image);
  return 0;
}
