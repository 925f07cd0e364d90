#include "fuzz/bound_image.h"

#include <stdlib.h>
#include <string.h>

#include "script/script_image.h"

namespace kiln::fuzz {

uint8_t* BindImageCopy(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return nullptr;
  uint8_t* image = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (size) memcpy(image, data, size);
  if (!ValidateScriptImage(image, uint32_t(size)) || !BindScriptImage(image, 0)) {
    free(image);
    return nullptr;
  }
  return image;
}

void ReleaseImage(uint8_t* image) {
  LoadedHeader = nullptr;
  memset(Blocks, 0, sizeof Blocks);
  ImageSize = 0;
  StringBlockSize = 0;
  LanguageStrings = nullptr;
  free(image);
}

}  // namespace kiln::fuzz
