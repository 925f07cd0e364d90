// Arbitrary bytes as a script image. Validation must never read outside
// them or change them, and what it accepts must keep every later access
// inside the image: once bound, each block's records lie inside it, the
// string block ends in a zero, every string a reference resolves to ends
// inside the string block, BlockBytes gives only bytes of its block, and
// the section groups balance as the group walkers assume. A few plain
// rules of refusal are checked against the header directly.
//
// String expansion over accepted images is fuzz_expand's.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "format/datablock_format.h"
#include "script/script_image.h"

namespace {

using namespace kiln;

void Expect(bool condition) {
  if (!condition) abort();
}

const uint8_t* image;
uint32_t imageSize;

bool Inside(const void* p, uint64_t length) {
  const uint8_t* at = static_cast<const uint8_t*>(p);
  return at >= image && uint64_t(at - image) + length <= imageSize;
}

void ExpectStringInside(const char* text) {
  const char* strings = reinterpret_cast<const char*>(Blocks[BLOCK_STRINGS].address);
  Expect(text >= strings && uint32_t(text - strings) < StringBlockSize);
  Expect(memchr(text, 0, StringBlockSize - uint32_t(text - strings)) != nullptr);
}

void CheckRefusalRules(const uint8_t* data, size_t size) {
  if (size < sizeof(ScriptHeader)) return;
  const uint32_t tableSize = LoadLittle32(data + offsetof(ScriptHeader, languageTableSize));
  const uint32_t languages =
      LoadLittle32(data + offsetof(ScriptHeader, blocks) + 8 * BLOCK_LANGUAGES + 4);
  const uint32_t strings = LoadLittle32(data + offsetof(ScriptHeader, blocks) + 8 * BLOCK_STRINGS);
  Expect(tableSize >= kLanguageTableHeadSize && languages > 0 && strings < size);
}

void CheckBlocks() {
  const uint32_t recordSizes[] = {sizeof(PageRecord), sizeof(SectionRecord), sizeof(Instruction)};
  for (int block = BLOCK_PAGES; block <= BLOCK_CODE; ++block) {
    Expect(Blocks[block].address == image + LoadedHeader->blocks[block].offset);
    Expect(Inside(Blocks[block].address, uint64_t(Blocks[block].count) * recordSizes[block]));
  }
  Expect(Inside(Blocks[BLOCK_LANGUAGES].address,
                uint64_t(Blocks[BLOCK_LANGUAGES].count) * LoadedHeader->languageTableSize));
  Expect(Blocks[BLOCK_LANGUAGES].count > 0);
  Expect(StringBlockSize > 0 && Inside(Blocks[BLOCK_STRINGS].address, StringBlockSize));
  Expect(Blocks[BLOCK_STRINGS].address[StringBlockSize - 1] == 0);
  Expect(ImageSize == imageSize);
}

void CheckLanguagesAndStrings() {
  const uint32_t strings = LanguageStringCount();
  for (uint32_t j = 0; j < Blocks[BLOCK_LANGUAGES].count && j < 8; ++j) {
    const uint8_t* table = LanguageTableAt(j);
    Expect(Inside(table, LoadedHeader->languageTableSize));
    LanguageStrings = table + kLanguageTableHeadSize;
    for (uint32_t k = 0; k <= strings && k < 512; ++k)
      ExpectStringInside(ResolveStringRef(LanguageString(int32_t(k))));
  }
  Expect(LanguageTableAt(Blocks[BLOCK_LANGUAGES].count) == nullptr);
  const uint32_t block = StringBlockSize;
  for (uint32_t offset : {0u, 1u, block / 2, block - 1, block, block + 1, 0x7FFFFFFFu}) {
    ExpectStringInside(ResolveStringRef(int32_t(offset)));
    ExpectStringInside(StringAt(offset));
  }
  ExpectStringInside(StringAt(0xFFFFFFFFu));
  ExpectStringInside(ResolveStringRef(INT32_MIN));
  LanguageStrings = nullptr;
  ExpectStringInside(ResolveStringRef(-1));
}

void CheckBlockBytes() {
  for (int block = 0; block < BLOCK_COUNT; ++block) {
    for (uint32_t length : {0u, 1u, 24u, 60u}) {
      for (uint32_t offset : {0u, 1u, 100u, imageSize - 1, 0xFFFFFFFFu}) {
        const uint8_t* bytes = BlockBytes(block, offset, length);
        if (!bytes) continue;
        Expect(block != BLOCK_DATA && Inside(bytes, length));
        Expect(bytes == Blocks[block].address + offset);
      }
    }
  }
}

void CheckGroups() {
  int64_t depth = 0;
  for (uint32_t i = 0; i < Blocks[BLOCK_SECTIONS].count; ++i) {
    SectionRecord section;
    memcpy(&section, Blocks[BLOCK_SECTIONS].address + uint64_t(i) * sizeof section,
           offsetof(SectionRecord, name));
    if (section.flags & SF_GROUP_START) {
      ++depth;
    } else if (section.flags & SF_GROUP_END) {
      Expect(--depth >= 0);
    }
  }
  Expect(depth == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  // An exact-size copy: ASan then reports any read past the image.
  uint8_t* copy = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (size) memcpy(copy, data, size);
  image = copy;
  imageSize = uint32_t(size);
  const bool accepted = ValidateScriptImage(copy, imageSize);
  Expect(size == 0 || memcmp(copy, data, size) == 0);
  if (accepted) {
    CheckRefusalRules(data, size);
    Expect(BindScriptImage(copy, 0x1234));
    Expect(RecordBase == 0x1234 && LoadedHeader->blocks[BLOCK_DATA].offset == 0x1234);
    CheckBlocks();
    CheckLanguagesAndStrings();
    CheckBlockBytes();
    CheckGroups();
  } else {
    Expect(!BindScriptImage(copy, 0));
  }
  LoadedHeader = nullptr;
  memset(Blocks, 0, sizeof Blocks);
  LanguageStrings = nullptr;
  free(copy);
  return 0;
}
