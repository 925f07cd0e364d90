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

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "builder/lzma_stream.h"
#include "format/datablock_format.h"

namespace kiln::builder {

// A data record: bytes held in memory, or a file read only while the
// stream is compressed, so that a payload never has to fit in memory. A
// file record keeps the size and CRC its contents had when it was chosen;
// compressing checks both again, so a file that changes while the
// installer is built fails the build instead of going in half old.
struct Record {
  Record() = default;
  Record(std::vector<uint8_t> contents) : bytes(std::move(contents)) {}
  Record(std::initializer_list<uint8_t> contents) : bytes(contents) {}
  static Record FromFile(std::string path, uint64_t size, uint32_t crc);

  uint64_t size() const { return path.empty() ? bytes.size() : fileSize; }
  // The contents, read from the file for a file record. Throws IoError
  // when it cannot be read or no longer has its size and CRC.
  std::vector<uint8_t> Contents() const;

  std::vector<uint8_t> bytes;
  std::string path;  // empty: the record is `bytes`
  uint64_t fileSize = 0;
  uint32_t fileCrc = 0;
};

struct DataBlockInput {
  uint32_t flags = 0;  // DBF_* bits
  std::vector<uint8_t> scriptImage;
  std::vector<Record> records;  // data records after the image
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
// The CRC of bytes that follow those `crc` was computed over.
uint32_t ContinueCrc32(uint32_t crc, const uint8_t* data, size_t size);

// The CRC an installer stores for its first `size` bytes: as Crc32, but
// with the PE checksum and security directory entry of the stub read as
// zero, as the runtime reads them, so that signing the installer later
// leaves the CRC as it was.
uint32_t FileCrc32(const uint8_t* data, size_t size);

// Sets to zero those two fields where they fall within `bytes`, read from
// file offset `offset` of a file that starts with `head` (at least its
// first 512 bytes, or the whole file when it is shorter).
void BlankSignedFields(const uint8_t* head, size_t headSize, uint64_t offset, uint8_t* bytes,
                       size_t size);

// Where the data block starts after a stub of `stubSize` bytes: the size
// rounded up to a multiple of 512.
size_t PaddedStubSize(size_t stubSize);

// The decoded stream: every record as a u32 length and its bytes, the
// script image first. Throws std::length_error for a record of 2^31 bytes
// or more.
void AppendFramedRecord(std::vector<uint8_t>& out, const std::vector<uint8_t>& record);
inline const std::vector<uint8_t>& ContentsOf(const std::vector<uint8_t>& bytes) { return bytes; }
inline std::vector<uint8_t> ContentsOf(const Record& record) { return record.Contents(); }
template <typename R>
std::vector<uint8_t> FrameRecords(const std::vector<uint8_t>& scriptImage,
                                  const std::vector<R>& records) {
  std::vector<uint8_t> out;
  AppendFramedRecord(out, scriptImage);
  for (const R& record : records) AppendFramedRecord(out, ContentsOf(record));
  return out;
}

// Stream position of data record `index` relative to the first record after
// the image: the value instructions give to find that record. Records are
// anything with a size(): Record, or plain bytes.
template <typename R>
uint32_t RecordPosition(const std::vector<R>& records, size_t index) {
  if (index >= records.size()) throw std::out_of_range("no data record " + std::to_string(index));
  uint64_t position = 0;
  for (size_t i = 0; i < index; ++i) position += kRecordLengthSize + records[i].size();
  if (position > INT32_MAX) throw std::length_error("record position beyond 2 GiB");
  return static_cast<uint32_t>(position);
}

// The data block alone: header, compressed stream and, unless `flags` has
// DBF_NO_CRC, four zero bytes reserved for the CRC (counted in
// dataBlockSize). AttachToStub or FillStandaloneCrc fills them. Throws
// std::invalid_argument for flags outside DBF_ALL and std::length_error
// when the block would not fit the header's 32-bit sizes.
std::vector<uint8_t> WriteDataBlock(const DataBlockInput& input);

// The same block appended to `out` (a padded stub, say). Its CRC is left
// 0 as above.
void AppendDataBlock(std::vector<uint8_t>& out, const DataBlockInput& input);

// The block handed to `write` as it is made: a header whose
// dataBlockSize is still 0, the stream, and the CRC's four zero bytes.
// Records are read as the compressor asks for them. Returns the block's
// size; BlockHeader gives the header to put in place of the first.
uint64_t StreamDataBlock(const DataBlockInput& input, const StreamWriter& write);

// The header of a block of `blockSize` bytes made from `input`. Throws
// std::length_error when the size does not fit the header's 32 bits.
DataBlockHeader BlockHeader(const DataBlockInput& input, uint64_t blockSize);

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
