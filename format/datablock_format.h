// The data block appended to a stub, and the record framing of its stream.
//
//   file:   [ stub .......... ][ DataBlockHeader | compressed stream | CRC? ]
//            0                 ^ a non-zero multiple of 512
//
//   DataBlockHeader (28 bytes, little-endian)
//     +0  u32 flags           DBF_* bits 0..3, nothing above
//     +4  4   magic           "Qeb "
//     +8  12  signature       "K4R RuviRovu"
//     +20 u32 scriptImageSize length of the first record (the script image)
//     +24 i32 dataBlockSize   header..end of block, trailing CRC included
//
//   The CRC, when present, is the CRC-32 of every byte of the file before the
//   last four, stored little-endian in those four bytes.
//
//   Decoded stream: records back to back, each a u32 length (< 2^31) and
//   that many bytes. The first record is the script image.
#ifndef KILN_FORMAT_DATABLOCK_FORMAT_H
#define KILN_FORMAT_DATABLOCK_FORMAT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace kiln {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "every target is little-endian");

// The little-endian u32 at `p`, at any alignment: one plain load, which the
// CRC loop depends on for its speed.
inline uint32_t LoadLittle32(const uint8_t* p) {
  uint32_t value;
  memcpy(&value, p, sizeof value);
  return value;
}

enum : uint32_t {
  DBF_UNINSTALLER = 1,
  DBF_SILENT = 2,
  DBF_NO_CRC = 4,
  DBF_FORCE_CRC = 8,
  DBF_ALL = 15,
};

// Header offsets are multiples of this; offset 0 never holds a header.
constexpr uint32_t kHeaderAlignment = 512;
constexpr uint32_t kCrcSize = 4;
constexpr uint32_t kRecordLengthSize = 4;
// A record length at or above this is a data error.
constexpr uint32_t kMaxRecordLength = 0x80000000u;

constexpr char kHeaderMagic[4] = {'Q', 'e', 'b', ' '};
constexpr char kHeaderSignature[12] = {'K', '4', 'R', ' ', 'R', 'u', 'v', 'i', 'R', 'o', 'v', 'u'};

#pragma pack(push, 1)
struct DataBlockHeader {
  uint32_t flags;
  char magic[4];
  char signature[12];
  uint32_t scriptImageSize;
  int32_t dataBlockSize;
};
#pragma pack(pop)

static_assert(sizeof(DataBlockHeader) == 28, "DataBlockHeader is 28 bytes");
static_assert(offsetof(DataBlockHeader, magic) == 4, "magic at 4");
static_assert(offsetof(DataBlockHeader, signature) == 8, "signature at 8");
static_assert(offsetof(DataBlockHeader, scriptImageSize) == 20, "size at 20");
static_assert(offsetof(DataBlockHeader, dataBlockSize) == 24, "size at 24");

// True when the 28 bytes at `bytes` are a DataBlockHeader: no flag above
// bit 3, the magic and the signature.
inline bool IsDataBlockHeader(const uint8_t* bytes) {
  return (LoadLittle32(bytes) & ~uint32_t(DBF_ALL)) == 0 &&
         memcmp(bytes + 4, kHeaderMagic, sizeof kHeaderMagic) == 0 &&
         memcmp(bytes + 8, kHeaderSignature, sizeof kHeaderSignature) == 0;
}

// Head of the compressed stream: the LZMA properties byte and a u32
// dictionary size; no uncompressed-size field, the end-of-payload marker ends
// the data.
constexpr uint32_t kLzmaHeadSize = 5;
constexpr uint8_t kLzmaMaxPropertiesByte = 224;

// The stream-decoding and record-reading results.
enum : int32_t {
  DECODE_READ_ERROR = -1,   // reading compressed bytes failed or came short
  DECODE_WRITE_ERROR = -2,  // writing decoded bytes or a record failed
  DECODE_DATA_ERROR = -3,   // bad or truncated data, or the cache read failed
};

}  // namespace kiln

#endif
