/*
 * Builds a data block from a script image and records, and joins it to a stub to make an
 * installer. StreamDataBlock emits a blank header, the compressed stream and room for the CRC; the
 * compressor pulls its input from RecordStream, which opens file records only as it reaches them.
 * The block's size is known only after compression, so the real header replaces the blank one
 * afterwards. The CRC comes last, because it covers the header and, in an installer, the padded
 * stub as well.
 */
#include "builder/data_block.h"

#include <errno.h>
#include <lzma.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "builder/bytes.h"
#include "builder/io_error.h"
#include "builder/lzma_stream.h"
#include "datablock/pe_signature.h"
#include "format/datablock_format.h"

namespace kiln::builder {

namespace {

// Checks the length before copying, then the magic and signature. The flags and sizes come back as
// stored, so a caller that relies on dataBlockSize has to compare it itself, as AttachToStub does.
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

void CheckRecordLength(uint64_t size) {
  if (size >= kMaxRecordLength) {
    throw std::length_error("record of " + std::to_string(size) +
                            " bytes exceeds the 2 GiB record limit");
  }
}

// Reads a file record's bytes in order, checking at the end that the file
// still has the size and CRC the record was made with.
class FileRecordReader {
 public:
  explicit FileRecordReader(const Record& record) : record_(record) {
    file_ = fopen(record.path.c_str(), "rb");
    // Throwing from the constructor means the destructor does not run, so fclose is not reached
    // with a null handle.
    if (!file_) throw IoError("cannot open " + record.path + ": " + strerror(errno));
  }
  ~FileRecordReader() { fclose(file_); }
  FileRecordReader(const FileRecordReader&) = delete;
  FileRecordReader& operator=(const FileRecordReader&) = delete;

  void Read(uint8_t* buffer, size_t size) {
    const size_t got = fread(buffer, 1, size, file_);
    // A short read is either an I/O error or a file that has become shorter than its record says;
    // ferror tells them apart. Both throw, so the CRC below takes in full buffers only.
    if (got != size) {
      if (ferror(file_)) throw IoError("cannot read " + record_.path + ": " + strerror(errno));
      Changed();
    }
    crc_ = ContinueCrc32(crc_, buffer, size);
  }

  void Finish() {
    // Valid only once fileSize bytes have been read: a further byte then means the file grew, and
    // the CRC catches a rewrite that kept the size.
    if (fgetc(file_) != EOF || crc_ != record_.fileCrc) Changed();
  }

 private:
  [[noreturn]] void Changed() {
    throw IoError(record_.path + ": changed while the installer was being built");
  }

  const Record& record_;
  FILE* file_;
  uint32_t crc_ = 0;
};

// The decoded stream read piece by piece: each record's length word, then
// its bytes, from memory or from its file, one file open at a time.
class RecordStream {
 public:
  explicit RecordStream(const DataBlockInput& input) : input_(input) {}

  // Checks the file record read last, whose end no further read reached.
  void Finish() {
    if (file_) file_->Finish();
    file_.reset();
  }

  void Read(uint8_t* buffer, size_t size) {
    while (size > 0) {
      // One request may span several pieces. With a 10-byte image, a first read of 6 bytes takes
      // the 4 bytes of the length word, then comes back here and takes 2 bytes of the image.
      if (left_ == 0) Next();
      const size_t step = static_cast<size_t>(std::min<uint64_t>(size, left_));
      if (inLength_) {
        // left_ counts down, so the offset counts up: with 3 of the 4 length bytes left, copying
        // resumes at length_ + 1.
        memcpy(buffer, length_ + (kRecordLengthSize - left_), step);
      } else if (file_) {
        file_->Read(buffer, step);
      } else {
        memcpy(buffer, memory_, step);
        memory_ += step;
      }
      buffer += step;
      size -= step;
      left_ -= step;
    }
  }

 private:
  // Moves on from a finished piece: a length word is followed by its
  // record's bytes, a record's bytes by the next length word.
  void Next() {
    // Checks and closes the file just read before another is opened. When a length word has just
    // ended, file_ is already empty and this does nothing.
    Finish();
    if (!inLength_) {
      const Record* record = next_ == 0 ? nullptr : &input_.records[next_ - 1];
      const uint64_t size = record ? record->size() : input_.scriptImage.size();
      PutU32(length_, static_cast<uint32_t>(size));
      inLength_ = true;
      left_ = kRecordLengthSize;
      return;
    }
    inLength_ = false;
    const Record* record = next_ == 0 ? nullptr : &input_.records[next_ - 1];
    // next_ moves on only here, after the bytes are chosen, so a length word and the bytes behind
    // it refer to the same record.
    ++next_;
    if (record == nullptr) {
      memory_ = input_.scriptImage.data();
      left_ = input_.scriptImage.size();
    } else if (record->path.empty()) {
      memory_ = record->bytes.data();
      left_ = record->bytes.size();
    } else {
      file_ = std::make_unique<FileRecordReader>(*record);
      left_ = record->fileSize;
    }
    // An empty record has no bytes to hand out, so its turn passes straight to the following
    // length word.
    if (left_ == 0) Next();
  }

  const DataBlockInput& input_;
  size_t next_ = 0;  // 0: the script image, then records[next_ - 1]
  bool inLength_ = false;
  uint8_t length_[kRecordLengthSize] = {};
  uint64_t left_ = 0;
  const uint8_t* memory_ = nullptr;
  std::unique_ptr<FileRecordReader> file_;
};

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size) { return lzma_crc32(data, size, 0); }

uint32_t ContinueCrc32(uint32_t crc, const uint8_t* data, size_t size) {
  return lzma_crc32(data, size, crc);
}

void BlankSignedFields(const uint8_t* head, size_t headSize, uint64_t offset, uint8_t* bytes,
                       size_t size) {
  // The runtime finds the fields in the first piece it reads, 512 bytes.
  if (offset >= kHeaderAlignment) return;
  // A file shorter than 512 bytes is examined only as far as it goes.
  const uint32_t examined = static_cast<uint32_t>(std::min<size_t>(headSize, kHeaderAlignment));
  SignatureFields fields;
  ReadSignatureFields(head, examined, UINT32_MAX, &fields);
  // Clips the piece to the first 512 bytes: at offset 500 with 100 bytes, only 12 are passed on.
  BlankSignatureFields(fields, static_cast<uint32_t>(offset), bytes,
                       static_cast<uint32_t>(std::min<uint64_t>(size, kHeaderAlignment - offset)));
}

uint32_t FileCrc32(const uint8_t* data, size_t size) {
  const size_t head = std::min<size_t>(size, kHeaderAlignment);
  // The blanking is done on a copy, since `data` is const and the stored bytes must keep their
  // real values. The rest of the file is hashed in place, continuing from the copy's CRC.
  uint8_t first[kHeaderAlignment];
  memcpy(first, data, head);
  BlankSignedFields(data, head, 0, first, head);
  return ContinueCrc32(Crc32(first, head), data + head, size - head);
}

void StoreTrailingCrc(std::vector<uint8_t>& bytes) {
  if (bytes.size() < kCrcSize) throw std::invalid_argument("no room for the CRC");
  // The CRC's own four bytes stay outside the sum: for 1000 bytes, the first 996 are covered and
  // the result goes at offset 996.
  size_t covered = bytes.size() - kCrcSize;
  PutU32(bytes.data() + covered, FileCrc32(bytes.data(), covered));
}

size_t PaddedStubSize(size_t stubSize) {
  // Integer division drops the remainder after rounding up: 513 gives 1024, while 512 stays 512
  // and 0 stays 0.
  return (stubSize + kHeaderAlignment - 1) / kHeaderAlignment * kHeaderAlignment;
}

Record Record::FromFile(std::string path, uint64_t size, uint32_t crc) {
  Record record;
  record.path = std::move(path);
  record.fileSize = size;
  record.fileCrc = crc;
  return record;
}

std::vector<uint8_t> Record::Contents() const {
  if (path.empty()) return bytes;
  std::vector<uint8_t> contents(static_cast<size_t>(fileSize));
  FileRecordReader reader(*this);
  reader.Read(contents.data(), contents.size());
  // Without this call, a file that grew or was rewritten at the same size would be returned as if
  // unchanged.
  reader.Finish();
  return contents;
}

void AppendFramedRecord(std::vector<uint8_t>& out, const std::vector<uint8_t>& record) {
  CheckRecordLength(record.size());
  AppendU32(out, static_cast<uint32_t>(record.size()));
  out.insert(out.end(), record.begin(), record.end());
}

DataBlockHeader BlockHeader(const DataBlockInput& input, uint64_t blockSize) {
  // The header's size field is a signed 32-bit number, so INT32_MAX is the largest size the cast
  // below keeps intact.
  if (blockSize > INT32_MAX) throw std::length_error("data block exceeds 2 GiB");
  DataBlockHeader header;
  header.flags = input.flags;
  memcpy(header.magic, kHeaderMagic, sizeof header.magic);
  memcpy(header.signature, kHeaderSignature, sizeof header.signature);
  header.scriptImageSize = static_cast<uint32_t>(input.scriptImage.size());
  header.dataBlockSize = static_cast<int32_t>(blockSize);
  return header;
}

uint64_t StreamDataBlock(const DataBlockInput& input, const StreamWriter& write) {
  if (input.flags & ~static_cast<uint32_t>(DBF_ALL)) {
    throw std::invalid_argument("data block flags may only use bits 0 to 3");
  }
  CheckRecordLength(input.scriptImage.size());
  // The total promised to the compressor has to match what RecordStream can deliver, length words
  // included: a 10-byte image with records of 5 and 0 bytes makes 14 + 9 + 4 = 27. A larger total
  // would send RecordStream past the last record.
  uint64_t decoded = kRecordLengthSize + input.scriptImage.size();
  for (const Record& record : input.records) {
    CheckRecordLength(record.size());
    decoded += kRecordLengthSize + record.size();
  }
  uint64_t written = 0;
  auto counted = [&](const uint8_t* data, size_t size) {
    write(data, size);
    written += size;
  };
  const uint8_t placeholder[sizeof(DataBlockHeader)] = {};
  // Goes through `counted` like the rest, so the returned size includes the header and the CRC's
  // room.
  counted(placeholder, sizeof placeholder);
  RecordStream records(input);
  CompressFrom(
      decoded, [&](uint8_t* buffer, size_t size) { records.Read(buffer, size); }, counted,
      input.dictionarySize, input.progress);
  records.Finish();
  if ((input.flags & DBF_NO_CRC) == 0) {
    const uint8_t crc[kCrcSize] = {};
    counted(crc, sizeof crc);
  }
  return written;
}

void AppendDataBlock(std::vector<uint8_t>& out, const DataBlockInput& input) {
  // Kept as an offset, not a pointer, because the inserts below may reallocate `out`.
  const size_t start = out.size();
  const uint64_t size = StreamDataBlock(input, [&out](const uint8_t* data, size_t size) {
    out.insert(out.end(), data, data + size);
  });
  const DataBlockHeader header = BlockHeader(input, size);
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
  // The sign is tested first, since a negative size cast to size_t would turn into a huge number.
  if (header.dataBlockSize < 0 || static_cast<size_t>(header.dataBlockSize) != dataBlock.size()) {
    throw std::invalid_argument("data block size in the header differs from the block's length");
  }
  const size_t padded = PaddedStubSize(stub.size());
  std::vector<uint8_t> out;
  out.reserve(padded + dataBlock.size());
  out.insert(out.end(), stub.begin(), stub.end());
  out.resize(padded, 0);
  out.insert(out.end(), dataBlock.begin(), dataBlock.end());
  // Has to follow both inserts: the sum runs over stub, padding and block, and overwrites the
  // block's last four bytes.
  if ((header.flags & DBF_NO_CRC) == 0) StoreTrailingCrc(out);
  return out;
}

void FillStandaloneCrc(std::vector<uint8_t>& dataBlock) {
  DataBlockHeader header = ReadHeader(dataBlock);
  if ((header.flags & DBF_NO_CRC) == 0) StoreTrailingCrc(dataBlock);
}

}  // namespace kiln::builder
