#include "builder/data_block.h"

#include <lzma.h>
#include <string.h>

#include <stdexcept>
#include <string>

#include "builder/bytes.h"
#include "builder/lzma_stream.h"
#include "format/datablock_format.h"

namespace kiln::builder {

namespace {

DataBlockHeader ReadHeader(const std::vector<uint8_t>& block) {
  DataBlockHeader header;
  if (block.size() < sizeof header) {
    throw std::invalid_argument("data block is shorter than its header");
  }
  memcpy(&header, block.data(), sizeof header);
  if (memcmp(header.magic, kHeaderMagic, sizeof header.magic) != 0 ||
      memcmp(header.signature, kHeaderSignature, sizeof header.signature) != 0) {
    throw std::invalid_argument("data block does not start with a data-block header");
  }
  return header;
}

// The CRC covers everything before the last four bytes of `bytes`, which
// then receive it.
void StoreTrailingCrc(std::vector<uint8_t>& bytes) {
  if (bytes.size() < kCrcSize) throw std::invalid_argument("no room for the CRC");
  size_t covered = bytes.size() - kCrcSize;
  PutU32(bytes.data() + covered, Crc32(bytes.data(), covered));
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size) { return lzma_crc32(data, size, 0); }

size_t PaddedStubSize(size_t stubSize) {
  return (stubSize + kHeaderAlignment - 1) / kHeaderAlignment * kHeaderAlignment;
}

std::vector<uint8_t> FrameRecords(const std::vector<uint8_t>& scriptImage,
                                  const std::vector<std::vector<uint8_t>>& records) {
  size_t total = kRecordLengthSize + scriptImage.size();
  for (const auto& record : records) total += kRecordLengthSize + record.size();
  std::vector<uint8_t> out;
  out.reserve(total);
  auto append = [&out](const std::vector<uint8_t>& record) {
    if (record.size() >= kMaxRecordLength) {
      throw std::length_error("record of " + std::to_string(record.size()) +
                              " bytes exceeds the 2 GiB record limit");
    }
    AppendU32(out, static_cast<uint32_t>(record.size()));
    out.insert(out.end(), record.begin(), record.end());
  };
  append(scriptImage);
  for (const auto& record : records) append(record);
  return out;
}

uint32_t RecordPosition(const std::vector<std::vector<uint8_t>>& records, size_t index) {
  if (index >= records.size()) throw std::out_of_range("no data record " + std::to_string(index));
  uint64_t position = 0;
  for (size_t i = 0; i < index; ++i) position += kRecordLengthSize + records[i].size();
  if (position > INT32_MAX) throw std::length_error("record position beyond 2 GiB");
  return static_cast<uint32_t>(position);
}

std::vector<uint8_t> WriteDataBlock(const DataBlockInput& input) {
  if (input.flags & ~static_cast<uint32_t>(DBF_ALL)) {
    throw std::invalid_argument("data block flags may only use bits 0 to 3");
  }
  std::vector<uint8_t> stream = CompressStream(FrameRecords(input.scriptImage, input.records),
                                               input.dictionarySize, input.progress);
  const bool withCrc = (input.flags & DBF_NO_CRC) == 0;
  uint64_t blockSize = sizeof(DataBlockHeader) + stream.size() + (withCrc ? kCrcSize : 0);
  if (blockSize > INT32_MAX) throw std::length_error("data block exceeds 2 GiB");

  DataBlockHeader header;
  header.flags = input.flags;
  memcpy(header.magic, kHeaderMagic, sizeof header.magic);
  memcpy(header.signature, kHeaderSignature, sizeof header.signature);
  header.scriptImageSize = static_cast<uint32_t>(input.scriptImage.size());
  header.dataBlockSize = static_cast<int32_t>(blockSize);

  // The header is a packed little-endian struct, and so is the host.
  std::vector<uint8_t> block;
  block.reserve(static_cast<size_t>(blockSize));
  block.resize(sizeof header);
  memcpy(block.data(), &header, sizeof header);
  block.insert(block.end(), stream.begin(), stream.end());
  if (withCrc) block.resize(block.size() + kCrcSize, 0);
  return block;
}

std::vector<uint8_t> AttachToStub(const std::vector<uint8_t>& stub,
                                  const std::vector<uint8_t>& dataBlock) {
  if (stub.empty()) {
    throw std::invalid_argument("the stub is empty: a data block never starts at offset 0");
  }
  DataBlockHeader header = ReadHeader(dataBlock);
  if (header.dataBlockSize < 0 || static_cast<size_t>(header.dataBlockSize) != dataBlock.size()) {
    throw std::invalid_argument("data block size in the header differs from the block's length");
  }
  const size_t padded = PaddedStubSize(stub.size());
  std::vector<uint8_t> out;
  out.reserve(padded + dataBlock.size());
  out.insert(out.end(), stub.begin(), stub.end());
  out.resize(padded, 0);
  out.insert(out.end(), dataBlock.begin(), dataBlock.end());
  if ((header.flags & DBF_NO_CRC) == 0) StoreTrailingCrc(out);
  return out;
}

void FillStandaloneCrc(std::vector<uint8_t>& dataBlock) {
  DataBlockHeader header = ReadHeader(dataBlock);
  if ((header.flags & DBF_NO_CRC) == 0) StoreTrailingCrc(dataBlock);
}

}  // namespace kiln::builder
