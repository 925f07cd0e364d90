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

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size) { return lzma_crc32(data, size, 0); }

void StoreTrailingCrc(std::vector<uint8_t>& bytes) {
  if (bytes.size() < kCrcSize) throw std::invalid_argument("no room for the CRC");
  size_t covered = bytes.size() - kCrcSize;
  PutU32(bytes.data() + covered, Crc32(bytes.data(), covered));
}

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

void AppendDataBlock(std::vector<uint8_t>& out, const DataBlockInput& input) {
  if (input.flags & ~static_cast<uint32_t>(DBF_ALL)) {
    throw std::invalid_argument("data block flags may only use bits 0 to 3");
  }
  // The records go to the compressor as pieces, each after its length
  // word: the payload is never copied.
  std::vector<uint8_t> lengths;
  lengths.reserve(kRecordLengthSize * (input.records.size() + 1));
  std::vector<StreamPiece> pieces;
  auto add = [&](const std::vector<uint8_t>& record) {
    if (record.size() >= kMaxRecordLength) {
      throw std::length_error("record of " + std::to_string(record.size()) +
                              " bytes exceeds the 2 GiB record limit");
    }
    AppendU32(lengths, static_cast<uint32_t>(record.size()));
    pieces.push_back({nullptr, kRecordLengthSize});
    pieces.push_back({record.data(), record.size()});
  };
  add(input.scriptImage);
  for (const auto& record : input.records) add(record);
  for (size_t k = 0; k < pieces.size(); k += 2) pieces[k].data = lengths.data() + 2 * k;

  const size_t start = out.size();
  out.resize(start + sizeof(DataBlockHeader));
  CompressPieces(pieces, out, input.dictionarySize, input.progress);
  const bool withCrc = (input.flags & DBF_NO_CRC) == 0;
  if (withCrc) out.resize(out.size() + kCrcSize, 0);
  const uint64_t blockSize = out.size() - start;
  if (blockSize > INT32_MAX) throw std::length_error("data block exceeds 2 GiB");

  DataBlockHeader header;
  header.flags = input.flags;
  memcpy(header.magic, kHeaderMagic, sizeof header.magic);
  memcpy(header.signature, kHeaderSignature, sizeof header.signature);
  header.scriptImageSize = static_cast<uint32_t>(input.scriptImage.size());
  header.dataBlockSize = static_cast<int32_t>(blockSize);
  // The header is a packed little-endian struct, and so is the host.
  memcpy(out.data() + start, &header, sizeof header);
}

std::vector<uint8_t> WriteDataBlock(const DataBlockInput& input) {
  std::vector<uint8_t> block;
  AppendDataBlock(block, input);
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
