// Validation and binding of the script image.
//
//   +0    ScriptHeader (300 bytes); +4 the block table: 8 x {u32 offset,
//         u32 count}; +100 languageTableSize
//   ...   the blocks, each anywhere in the image:
//         pages 64 x n | sections 8216 x n | code 28 x n | strings, bytes
//         up to the next block, last byte 0 | languages languageTableSize
//         x n, n >= 1, each {u16 id, i32 dialog offset, i32 rtl, u32
//         stringOffsets[(size - 10) / 4]} | colours, bytes | font, 60 bytes
//
// Everything is read with unaligned loads while validating, because the
// bytes may come from anywhere (a fuzzer gives unaligned buffers); once
// bound, the image is reached through the packed record types.
#include "script/script_image.h"

#include "base/check.h"
#include "format/datablock_format.h"

namespace kiln {

ScriptHeader* LoadedHeader;
uint32_t HeaderFlags;
BoundBlock Blocks[BLOCK_COUNT];
uint32_t ImageSize;
uint32_t StringBlockSize;
const uint8_t* LanguageStrings;

namespace {

constexpr uint32_t kPageSize = sizeof(PageRecord);
constexpr uint32_t kSectionSize = sizeof(SectionRecord);
constexpr uint32_t kInstructionSize = sizeof(Instruction);
constexpr uint32_t kSectionFlagsOffset = offsetof(SectionRecord, flags);
constexpr uint32_t kNoColor = 0xFFFFFFFF;

// What validation learnt about the image it accepted last.
struct ImageLayout {
  const uint8_t* image;
  uint32_t size;
  uint32_t extent[BLOCK_DATA];  // bytes of blocks 0 to 6
};
ImageLayout validated;
uint32_t boundExtent[BLOCK_DATA];

const char kNoImageText[] = "";

uint32_t HeaderWord(const uint8_t* image, uint32_t offset) { return LoadLittle32(image + offset); }

uint32_t BlockOffset(const uint8_t* image, int block) {
  return HeaderWord(image, offsetof(ScriptHeader, blocks) + 8 * block);
}

uint32_t BlockCount(const uint8_t* image, int block) {
  return HeaderWord(image, offsetof(ScriptHeader, blocks) + 8 * block + 4);
}

// Checks that `count` records of `recordSize` bytes fit from `offset`
// inside `size` bytes and gives their extent. 64-bit sums: no wrap.
bool RecordsFit(uint32_t offset, uint32_t count, uint32_t recordSize, uint32_t size,
                uint32_t* extent) {
  uint64_t bytes = uint64_t(count) * recordSize;
  if (uint64_t(offset) + bytes > size) return false;
  *extent = uint32_t(bytes);
  return true;
}

// The string block has no length of its own: it ends where the next block
// begins, or with the image.
uint32_t StringBlockEnd(const uint8_t* image, uint32_t size) {
  uint32_t start = BlockOffset(image, BLOCK_STRINGS);
  uint32_t end = size;
  for (int block = 0; block < BLOCK_DATA; ++block) {
    uint32_t offset = BlockOffset(image, block);
    if (block != BLOCK_STRINGS && offset > start && offset < end) end = offset;
  }
  return end;
}

bool GroupsBalanced(const uint8_t* sections, uint32_t count) {
  uint32_t depth = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t flags = LoadLittle32(sections + uint64_t(kSectionSize) * i + kSectionFlagsOffset);
    // A record with both bits opens a group: the group walkers test the
    // start bit first.
    if (flags & SF_GROUP_START) {
      ++depth;
    } else if (flags & SF_GROUP_END) {
      if (depth == 0) return false;
      --depth;
    }
  }
  return depth == 0;
}

// The runtime rewrites page and section records as it runs (flags, fields,
// names), and a 32-bit stub keeps brushes in colour records. What
// validation checked must not change under it: the header (the language
// table size, the block table), the string block (its closing zero), the
// language tables and the page kinds. So these pairs share no byte; the
// header takes the data block's slot, which has no bytes in the image.
constexpr uint8_t kHeaderSlot = BLOCK_DATA;
constexpr uint8_t kApart[][2] = {
    {BLOCK_PAGES, kHeaderSlot},        {BLOCK_PAGES, BLOCK_STRINGS},
    {BLOCK_PAGES, BLOCK_LANGUAGES},    {BLOCK_PAGES, BLOCK_SECTIONS},
    {BLOCK_SECTIONS, kHeaderSlot},     {BLOCK_SECTIONS, BLOCK_STRINGS},
    {BLOCK_SECTIONS, BLOCK_LANGUAGES}, {BLOCK_COLORS, kHeaderSlot},
    {BLOCK_COLORS, BLOCK_STRINGS},     {BLOCK_COLORS, BLOCK_LANGUAGES},
};

// Every block lies inside the image by now, so its end fits 32 bits; an
// empty block shares no byte with any other.
bool WrittenBlocksApart(const uint8_t* image, const uint32_t* extent) {
  uint32_t start[BLOCK_COUNT], end[BLOCK_COUNT];
  for (int block = 0; block < BLOCK_DATA; ++block) {
    start[block] = BlockOffset(image, block);
    end[block] = start[block] + extent[block];
  }
  start[kHeaderSlot] = 0;
  end[kHeaderSlot] = sizeof(ScriptHeader);
  for (const auto& pair : kApart) {
    const int a = pair[0], b = pair[1];
    if (start[a] < end[a] && start[b] < end[b] && start[a] < end[b] && start[b] < end[a])
      return false;
  }
  return true;
}

// Every page's kind names a page procedure or the custom page: the frame
// indexes its table of procedures with it.
bool PageKindsKnown(const uint8_t* pages, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t kind = LoadLittle32(pages + uint64_t(kPageSize) * i + offsetof(PageRecord, kind));
    if (kind > uint32_t(PAGE_CUSTOM)) return false;
  }
  return true;
}

bool LanguageStringsInside(const uint8_t* languages, uint32_t count, uint32_t tableSize,
                           uint32_t stringsSize) {
  uint32_t strings = (tableSize - kLanguageTableHeadSize) / 4;
  for (uint32_t j = 0; j < count; ++j) {
    const uint8_t* offsets = languages + uint64_t(tableSize) * j + kLanguageTableHeadSize;
    for (uint32_t k = 0; k < strings; ++k) {
      if (LoadLittle32(offsets + 4 * k) >= stringsSize) return false;
    }
  }
  return true;
}

bool Validate(const uint8_t* image, uint32_t size, ImageLayout* layout) {
  if (!image || size < sizeof(ScriptHeader)) return false;
  uint32_t* extent = layout->extent;

  uint32_t tableSize = HeaderWord(image, offsetof(ScriptHeader, languageTableSize));
  if (tableSize < kLanguageTableHeadSize) return false;
  if (BlockCount(image, BLOCK_LANGUAGES) == 0) return false;

  const uint32_t recordSizes[] = {kPageSize, kSectionSize, kInstructionSize};
  for (int block = BLOCK_PAGES; block <= BLOCK_CODE; ++block) {
    if (!RecordsFit(BlockOffset(image, block), BlockCount(image, block), recordSizes[block], size,
                    &extent[block]))
      return false;
  }
  if (!RecordsFit(BlockOffset(image, BLOCK_LANGUAGES), BlockCount(image, BLOCK_LANGUAGES),
                  tableSize, size, &extent[BLOCK_LANGUAGES]))
    return false;

  // Byte-addressed blocks: the colour block is opaque here, so only its
  // start is checked; its records are checked where they are used.
  uint32_t colors = BlockOffset(image, BLOCK_COLORS);
  if (colors > size) return false;
  extent[BLOCK_COLORS] = size - colors;

  // The background window reads the font whenever it paints a caption,
  // whatever the count says.
  uint32_t font = BlockOffset(image, BLOCK_BACKGROUND_FONT);
  bool captionPainted = HeaderWord(image, offsetof(ScriptHeader, backgroundTopColor)) != kNoColor &&
                        HeaderWord(image, offsetof(ScriptHeader, backgroundTextColor)) != kNoColor;
  bool fontUsed = BlockCount(image, BLOCK_BACKGROUND_FONT) > 0 || captionPainted;
  if (font > size) return false;
  bool fontFits = size - font >= kLogFontSize;
  if (fontUsed && !fontFits) return false;
  extent[BLOCK_BACKGROUND_FONT] = fontFits ? kLogFontSize : 0;

  // Expansion stops at a zero byte and never reads past one, so a block
  // that ends in zero keeps every string read inside it.
  uint32_t strings = BlockOffset(image, BLOCK_STRINGS);
  if (strings >= size) return false;
  uint32_t stringsSize = StringBlockEnd(image, size) - strings;
  if (image[strings + stringsSize - 1] != 0) return false;
  extent[BLOCK_STRINGS] = stringsSize;

  if (!LanguageStringsInside(image + BlockOffset(image, BLOCK_LANGUAGES),
                             BlockCount(image, BLOCK_LANGUAGES), tableSize, stringsSize))
    return false;
  if (!GroupsBalanced(image + BlockOffset(image, BLOCK_SECTIONS),
                      BlockCount(image, BLOCK_SECTIONS)))
    return false;
  if (!PageKindsKnown(image + BlockOffset(image, BLOCK_PAGES), BlockCount(image, BLOCK_PAGES)))
    return false;
  if (!WrittenBlocksApart(image, extent)) return false;

  layout->image = image;
  layout->size = size;
  return true;
}

}  // namespace

bool ValidateScriptImage(const uint8_t* image, uint32_t size) {
  ImageLayout layout = {};
  if (!Validate(image, size, &layout)) {
    validated = ImageLayout{};
    return false;
  }
  validated = layout;
  return true;
}

bool BindScriptImage(uint8_t* image, int32_t recordBase) {
  if (!image || image != validated.image) return false;
  LoadedHeader = reinterpret_cast<ScriptHeader*>(image);
  HeaderFlags = LoadedHeader->flags;
  for (int block = 0; block < BLOCK_COUNT; ++block) {
    Blocks[block].address =
        block == BLOCK_DATA ? nullptr : image + LoadedHeader->blocks[block].offset;
    Blocks[block].count = LoadedHeader->blocks[block].count;
  }
  for (int block = 0; block < BLOCK_DATA; ++block) boundExtent[block] = validated.extent[block];
  // The stored offset of the data block means nothing; from now on the
  // word holds the stream position the record positions count from.
  LoadedHeader->blocks[BLOCK_DATA].offset = uint32_t(recordBase);
  RecordBase = recordBase;
  ImageSize = validated.size;
  StringBlockSize = validated.extent[BLOCK_STRINGS];
  LanguageStrings = nullptr;
  return true;
}

uint32_t LanguageStringCount() {
  if (!LoadedHeader) return 0;
  return (LoadedHeader->languageTableSize - kLanguageTableHeadSize) / 4;
}

uint8_t* LanguageTableAt(uint32_t j) {
  if (!LoadedHeader || j >= Blocks[BLOCK_LANGUAGES].count) return nullptr;
  return Blocks[BLOCK_LANGUAGES].address + uint64_t(LoadedHeader->languageTableSize) * j;
}

const char* StringAt(uint32_t offset) {
  if (!LoadedHeader) return kNoImageText;
  const char* strings = reinterpret_cast<const char*>(Blocks[BLOCK_STRINGS].address);
  // The block's last byte is a zero: the empty text inside the block.
  if (offset >= StringBlockSize) offset = StringBlockSize - 1;
  return strings + offset;
}

const char* ResolveStringRef(int32_t ref) {
  if (ref >= 0) return StringAt(uint32_t(ref));
  if (!LoadedHeader) return kNoImageText;
  // -(ref + 1) cannot overflow, unlike -ref - 1 for the smallest ref.
  uint32_t k = uint32_t(-(ref + 1));
  if (!LanguageStrings || k >= LanguageStringCount()) return StringAt(StringBlockSize);
  return StringAt(LoadLittle32(LanguageStrings + 4 * uint64_t(k)));
}

uint8_t* BlockBytes(int block, uint32_t offset, uint32_t length) {
  // The block number comes from the code, never from the image; the data
  // block lies outside the image and has no bytes here.
  if (NEVER(block < 0 || block >= BLOCK_COUNT)) return nullptr;
  if (!LoadedHeader || block == BLOCK_DATA) return nullptr;
  if (uint64_t(offset) + length > boundExtent[block]) return nullptr;
  return Blocks[block].address + offset;
}

}  // namespace kiln
