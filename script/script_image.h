// The loaded script image: validation of its bounds and binding of its
// block table. The image keeps its 32-bit offsets; the addresses computed
// from them live in `Blocks`, so nothing pointer-sized is stored in it.
#ifndef KILN_SCRIPT_SCRIPT_IMAGE_H
#define KILN_SCRIPT_SCRIPT_IMAGE_H

#include <stdint.h>

#include "format/script_image.h"

namespace kiln {

struct BoundBlock {
  uint8_t* address;  // image address + the block's offset
  uint32_t count;
};

// Null until an image is bound.
extern ScriptHeader* LoadedHeader;
// Copy of the image's flags word taken at binding.
extern uint32_t HeaderFlags;
extern BoundBlock Blocks[BLOCK_COUNT];
// Stream position of the first record after the image; record positions in
// instructions are relative to it.
extern int32_t RecordBase;

// Checks that an image of `size` bytes is well-formed enough to run: every
// block inside the image, record counts that fit, at least one language
// table, languageTableSize at least 10, language string offsets inside the
// string block, and a string block that ends in a zero byte. Returns true
// when the image may be bound.
bool ValidateScriptImage(const uint8_t* image, uint32_t size);

// Binds a validated image: sets LoadedHeader, HeaderFlags and Blocks, and
// records `recordBase` as RecordBase (and as block 7's offset word).
void BindScriptImage(uint8_t* image, int32_t recordBase);

// Address of the encoded text a string reference names: ref >= 0 is a byte
// offset into the string block, ref < 0 language string -ref - 1 of the
// current language.
const char* ResolveStringRef(int32_t ref);

// The chosen language's string offsets (unaligned 32-bit words), or null.
extern const uint8_t* LanguageStrings;

}  // namespace kiln

#endif
