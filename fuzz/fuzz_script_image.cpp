// Arbitrary bytes as a script image: validation must never read outside
// them, and an accepted image must expand every string it can name without
// reading outside its string block or writing outside the expansion area.
//
// Seeds: with KILN_FUZZ_WRITE_SEEDS naming a directory, initialisation
// writes a few well-formed images there to start a corpus from.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "script/expand.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "tests/native/script_test_image.h"

namespace {

// A stand-in for the shell that fills the whole room a folder may take.
void LongFolder(char* out, uint8_t b1, uint8_t) {
  size_t length = b1 & 1 ? kiln::kTextSize - 1 : 3;
  memset(out, 'f', length);
  out[length] = 0;
}

void ExpandBoth(int32_t ref) {
  static char dest[kiln::kTextSize];
  kiln::ExpandString(dest, ref);
  kiln::ExpandString(nullptr, ref);
}

void WriteSeed(const char* directory, const char* name, const std::vector<uint8_t>& image) {
  std::string path = std::string(directory) + "/" + name;
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return;
  fwrite(image.data(), 1, image.size(), file);
  fclose(file);
}

void WriteSeeds(const char* directory) {
  using namespace kiln::test;
  ImageSpec every;
  uint32_t name = uint32_t(AddText(every.strings, "ProgramFilesDir"));
  uint32_t a =
      uint32_t(AddText(every.strings, "x" + LanguageCode(1) + "\xFC\xFD" + VariableCode(21)));
  uint32_t b = uint32_t(AddText(every.strings, FolderCode(0x1A, 0x1A) + VariableCode(29) +
                                                   FolderCode(uint8_t(0x80 | name), 0xFF)));
  uint32_t self = uint32_t(AddText(every.strings, "s" + LanguageCode(2)));
  AddText(every.strings, std::string(9000, 'q') + VariableCode(0));
  every.languages = {{a, b, self}, {b, self, a}};
  every.sectionFlags = {kiln::SF_GROUP_START, kiln::SF_SELECTED, kiln::SF_GROUP_END};
  WriteSeed(directory, "every-code", WriteImage(every));
  WriteSeed(directory, "minimal", WriteImage(ImageSpec{}));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* directory = getenv("KILN_FUZZ_WRITE_SEEDS")) WriteSeeds(directory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  // An exact-size copy: ASan then reports any read past the image.
  uint8_t* image = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (size) memcpy(image, data, size);
  if (!kiln::ValidateScriptImage(image, uint32_t(size)) || !kiln::BindScriptImage(image, 0)) {
    free(image);
    return 0;
  }

  kiln::FolderCodeHook = LongFolder;
  for (int n = 0; n < kiln::VAR_COUNT; ++n) memset(kiln::Variables[n], 'a' + n % 26, 100);
  memset(kiln::Variables[0], 'v', kiln::kTextSize - 1);

  for (uint32_t j = 0; j < kiln::Blocks[kiln::BLOCK_LANGUAGES].count && j < 4; ++j) {
    kiln::LanguageStrings = kiln::LanguageTableAt(j) + kiln::kLanguageTableHeadSize;
    uint32_t strings = kiln::LanguageStringCount();
    for (uint32_t k = 0; k < strings && k < 256; ++k) ExpandBoth(-int32_t(k) - 1);
    ExpandBoth(-int32_t(strings) - 1);
  }
  // A handful of offsets: the start, the last bytes and a few inside.
  uint32_t block = kiln::StringBlockSize;
  const uint32_t offsets[] = {0,         1,         2,         block / 3, block / 2,
                              block - 3, block - 2, block - 1, block,     0xFFFFFFFF};
  for (uint32_t offset : offsets) ExpandBoth(int32_t(offset));

  kiln::FolderCodeHook = nullptr;
  kiln::LanguageStrings = nullptr;
  free(image);
  return 0;
}
