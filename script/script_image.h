// The loaded script image: validation of its bounds and binding of its
// block table. The image keeps its 32-bit offsets; the addresses computed
// from them live in `Blocks`, so nothing pointer-sized is stored in it.
//
// Extent of each block, as validation establishes it:
//   pages, sections, code, languages  offset + count x record size
//   strings     from its offset up to the nearest offset of another block
//               (0 to 6) that lies above it, or else to the end of the image
//   colours     from its offset to the end of the image (addressed by byte)
//   font        60 bytes
//   data        not in the image; its offset word becomes RecordBase
#ifndef KILN_SCRIPT_SCRIPT_IMAGE_H
#define KILN_SCRIPT_SCRIPT_IMAGE_H

#include <stdint.h>

#include "datablock/record_reader.h"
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
// Size of the bound image and of its string block (see the picture above);
// 0 until an image is bound.
extern uint32_t ImageSize;
extern uint32_t StringBlockSize;

// Checks that an image of `size` bytes is well-formed enough to run: at
// least a whole header, every block inside the image, record counts that
// fit, at least one language table, languageTableSize at least 10,
// language string offsets inside the string block, a string block that
// ends in a zero byte, section groups that open and close in balance,
// page kinds from 0 (licence) to 5 (custom), and the blocks the runtime
// writes into apart from what it reads as validated: pages and sections
// outside the header, the string block, the language tables and each
// other, the colour block (to the image's end) after all of these.
// Returns true when the image may be bound; it is then remembered for
// BindScriptImage.
bool ValidateScriptImage(const uint8_t* image, uint32_t size);

// Binds the image that ValidateScriptImage accepted last: sets LoadedHeader,
// HeaderFlags, Blocks, ImageSize and StringBlockSize, records `recordBase`
// as RecordBase (and as block 7's offset word) and forgets any chosen
// language. Returns false, binding nothing, for any other image.
bool BindScriptImage(uint8_t* image, int32_t recordBase);

// Address of the encoded text a string reference names: ref >= 0 is a byte
// offset into the string block, ref < 0 language string -ref - 1 of the
// current language. A reference that lies outside the string block, names
// a language string the tables do not have, or comes before a language is
// chosen gives the empty text; the result always lies in the string block
// (or is a static empty text while no image is bound).
const char* ResolveStringRef(int32_t ref);

// The string reference of language string k of the current language.
constexpr int32_t LanguageString(int32_t k) { return -(k + 1); }

// The raw text at byte `offset` of the string block, as ResolveStringRef
// gives it for a non-negative reference; for the 32-bit unsigned offsets of
// the header and the folder codes.
const char* StringAt(uint32_t offset);

// `length` bytes at byte `offset` of block `block` (0 to 6), or null when
// they do not lie inside that block's extent (see the picture above).
uint8_t* BlockBytes(int block, uint32_t offset, uint32_t length);

// Language table j (languageTableSize bytes), or null when j >= the count.
uint8_t* LanguageTableAt(uint32_t j);
// The number of language strings in every table: (languageTableSize - 10) / 4.
uint32_t LanguageStringCount();

// The chosen language's string offsets (unaligned 32-bit words, the
// stringOffsets of a LanguageTable), or null while none is chosen.
extern const uint8_t* LanguageStrings;

}  // namespace kiln

#endif
