// A small writer of script images for the script tests, byte for byte, so
// that damaged images (which no builder makes) can be written too.
//
//   +0 header | sections | strings | language tables | colours | font (60 bytes)
//
// Pages and code are empty blocks placed at the start of the string block,
// where a sequential layout puts them. The colours block runs, as the
// format has it, to the end of the image, the font included.
#ifndef KILN_TESTS_NATIVE_SCRIPT_TEST_IMAGE_H
#define KILN_TESTS_NATIVE_SCRIPT_TEST_IMAGE_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "format/script_image.h"
#include "script/script_image.h"

namespace kiln::test {

struct ImageSpec {
  // The string block's bytes; the writer adds nothing, so a good block
  // starts and ends with a zero byte.
  std::string strings = std::string(1, '\0');
  // One entry per language table: its string offsets.
  std::vector<std::vector<uint32_t>> languages = {{}};
  std::vector<uint32_t> sectionFlags;
  std::vector<ControlColors> colors;
};

inline std::vector<uint8_t> WriteImage(const ImageSpec& spec) {
  uint32_t stringCount = spec.languages.empty() ? 0 : uint32_t(spec.languages[0].size());
  uint32_t tableSize = kLanguageTableHeadSize + 4 * stringCount;
  uint32_t sections = sizeof(ScriptHeader);
  uint32_t strings = sections + uint32_t(spec.sectionFlags.size()) * sizeof(SectionRecord);
  uint32_t languages = strings + uint32_t(spec.strings.size());
  uint32_t colors = languages + tableSize * uint32_t(spec.languages.size());
  uint32_t font = colors + uint32_t(spec.colors.size() * sizeof(ControlColors));
  std::vector<uint8_t> image(font + kLogFontSize);

  ScriptHeader header = {};
  header.blocks[BLOCK_PAGES] = {strings, 0};
  header.blocks[BLOCK_SECTIONS] = {sections, uint32_t(spec.sectionFlags.size())};
  header.blocks[BLOCK_CODE] = {strings, 0};
  header.blocks[BLOCK_STRINGS] = {strings, uint32_t(spec.strings.size())};
  header.blocks[BLOCK_LANGUAGES] = {languages, uint32_t(spec.languages.size())};
  header.blocks[BLOCK_COLORS] = {colors, uint32_t(spec.colors.size())};
  header.blocks[BLOCK_BACKGROUND_FONT] = {font, 1};
  header.languageTableSize = tableSize;
  header.backgroundTopColor = 0xFFFFFFFF;
  header.backgroundTextColor = 0xFFFFFFFF;
  memcpy(image.data(), &header, sizeof header);

  for (size_t i = 0; i < spec.sectionFlags.size(); ++i) {
    SectionRecord* section = reinterpret_cast<SectionRecord*>(image.data() + sections) + i;
    section->flags = spec.sectionFlags[i];
    section->codeStart = -1;
  }
  memcpy(image.data() + strings, spec.strings.data(), spec.strings.size());
  for (size_t j = 0; j < spec.languages.size(); ++j) {
    uint8_t* table = image.data() + languages + tableSize * j;
    uint16_t id = 1033;
    memcpy(table, &id, sizeof id);
    for (size_t k = 0; k < spec.languages[j].size() && k < stringCount; ++k)
      memcpy(table + kLanguageTableHeadSize + 4 * k, &spec.languages[j][k], 4);
  }
  if (!spec.colors.empty())
    memcpy(image.data() + colors, spec.colors.data(), spec.colors.size() * sizeof(ControlColors));
  return image;
}

inline ScriptHeader& HeaderOf(std::vector<uint8_t>& image) {
  return *reinterpret_cast<ScriptHeader*>(image.data());
}

// Validates and binds `image` and chooses language table `language`;
// false when the image is refused.
inline bool BindForTest(std::vector<uint8_t>& image, int language = 0) {
  if (!ValidateScriptImage(image.data(), uint32_t(image.size()))) return false;
  if (!BindScriptImage(image.data(), 0)) return false;
  uint8_t* table = LanguageTableAt(uint32_t(language));
  LanguageStrings = table ? table + kLanguageTableHeadSize : nullptr;
  return true;
}

// Forgets the bound image, whose buffer the test is about to free, so
// that no later test reaches it through the process-wide state.
inline void Unbind() {
  LoadedHeader = nullptr;
  HeaderFlags = 0;
  memset(Blocks, 0, sizeof Blocks);
  RecordBase = 0;
  ImageSize = 0;
  StringBlockSize = 0;
  LanguageStrings = nullptr;
}

// Encoded codes: operand bytes carry 7 bits each with bit 7 set.
inline std::string VariableCode(int n) {
  return {char(STR_VARIABLE), char(0x80 | (n & 0x7F)), char(0x80 | (n >> 7))};
}
inline std::string LanguageCode(int n) {
  return {char(STR_LANGUAGE), char(0x80 | (n & 0x7F)), char(0x80 | (n >> 7))};
}
inline std::string FolderCode(uint8_t b1, uint8_t b2) {
  return {char(STR_FOLDER), char(b1), char(b2)};
}

// Appends `text` and its terminator to a string block; returns its offset.
inline int32_t AddText(std::string& strings, const std::string& text) {
  int32_t offset = int32_t(strings.size());
  strings += text;
  strings += '\0';
  return offset;
}

}  // namespace kiln::test

#endif
