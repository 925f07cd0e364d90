// Data blocks: the header, the compressed stream of records and the CRC
// trailer, and the installer made by appending a block to a stub.
//
//   DataBlockHeader (28 bytes) | LZMA stream | CRC-32 (absent with DBF_NO_CRC)
//
// The stream decodes to records, each a u32 length and its bytes; the script
// image comes first, then the data records in the order given.
#ifndef KILN_BUILDER_DATA_BLOCK_H
#define KILN_BUILDER_DATA_BLOCK_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "builder/lzma_stream.h"

namespace kiln::builder {

struct DataBlockInput {
  uint32_t flags = 0;  // DBF_* bits
  std::vector<uint8_t> scriptImage;
  std::vector<std::vector<uint8_t>> records;  // data records after the image
  uint32_t dictionarySize = 1u << 20;
  // What the description reader noticed that builds but is likely a
  // mistake, one message each, for the user to read.
  std::vector<std::string> warnings;
  // Told how the compression goes (none: nothing told).
  CompressProgress progress;
  // The stub with the installer's own resources, when the description
  // gave it some ([product]); empty: the stub as given. The uninstaller's
  // CRC covers this one.
  std::vector<uint8_t> stub;
};

// The standard CRC-32 (IEEE 802.3, as zlib's crc32) of the bytes.
uint32_t Crc32(const uint8_t* data, size_t size);

// Where the data block starts after a stub of `stubSize` bytes: the size
// rounded up to a multiple of 512.
size_t PaddedStubSize(size_t stubSize);

// The decoded stream: every record as a u32 length and its bytes, the
// script image first. Throws std::length_error for a record of 2^31 bytes
// or more.
std::vector<uint8_t> FrameRecords(const std::vector<uint8_t>& scriptImage,
                                  const std::vector<std::vector<uint8_t>>& records);

// Stream position of data record `index` relative to the first record after
// the image: the value instructions give to find that record.
uint32_t RecordPosition(const std::vector<std::vector<uint8_t>>& records, size_t index);

// The data block alone: header, compressed stream and, unless `flags` has
// DBF_NO_CRC, four zero bytes reserved for the CRC (counted in
// dataBlockSize). AttachToStub or FillStandaloneCrc fills them. Throws
// std::invalid_argument for flags outside DBF_ALL and std::length_error
// when the block would not fit the header's 32-bit sizes.
std::vector<uint8_t> WriteDataBlock(const DataBlockInput& input);

// The same block appended to `out` (a padded stub, say), compressed in
// place: neither the records nor the stream are copied. Its CRC is left
// 0 as above.
void AppendDataBlock(std::vector<uint8_t>& out, const DataBlockInput& input);

// The CRC of everything before the last four bytes of `bytes`, stored in
// them. Throws std::invalid_argument when there are not four.
void StoreTrailingCrc(std::vector<uint8_t>& bytes);

// The installer: the stub padded with zeros to a multiple of 512, then the
// block; unless the block's header has DBF_NO_CRC, the last four bytes are
// set to the CRC-32 of every byte before them. Throws std::invalid_argument
// for an empty stub or a block that does not start with a header.
std::vector<uint8_t> AttachToStub(const std::vector<uint8_t>& stub,
                                  const std::vector<uint8_t>& dataBlock);

// Sets the trailing CRC of a block that stands alone, so that it covers the
// block only. Does nothing for a block with DBF_NO_CRC.
void FillStandaloneCrc(std::vector<uint8_t>& dataBlock);

}  // namespace kiln::builder

#endif
