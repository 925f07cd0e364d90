#include "builder/block_reader.h"

#include <lzma.h>
#include <stdlib.h>

#include <algorithm>

#include "builder/bytes.h"
#include "builder/data_block.h"
#include "datablock/pe_signature.h"
#include "format/datablock_format.h"

namespace kiln::builder {

bool IsHeaderAt(const uint8_t* at, size_t size) {
  if (size < sizeof(DataBlockHeader)) return false;
  return IsDataBlockHeader(at);
}

bool FindDataBlock(const std::vector<uint8_t>& file, size_t& offset) {
  for (size_t at = 0; at + sizeof(DataBlockHeader) <= file.size(); at += kHeaderAlignment) {
    if (IsHeaderAt(file.data() + at, file.size() - at)) {
      offset = at;
      return true;
    }
  }
  return false;
}

bool DecodeStream(const uint8_t* data, size_t size, std::vector<uint8_t>& decoded,
                  std::string& problem) {
  if (size < kLzmaHeadSize) {
    problem = "the stream is shorter than its 5-byte head";
    return false;
  }
  if (data[0] > kLzmaMaxPropertiesByte) {
    problem = "properties byte " + std::to_string(data[0]) + " is above 224";
    return false;
  }
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, data, kLzmaHeadSize) != LZMA_OK) {
    problem = "liblzma refuses the stream head";
    return false;
  }
  lzma_stream stream = LZMA_STREAM_INIT;
  lzma_ret ret = lzma_raw_decoder(&stream, filters);
  free(filters[0].options);
  if (ret != LZMA_OK) {
    problem = "liblzma cannot set up the decoder";
    return false;
  }
  stream.next_in = data + kLzmaHeadSize;
  stream.avail_in = size - kLzmaHeadSize;
  uint8_t buffer[65536];
  do {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    ret = lzma_code(&stream, LZMA_FINISH);
    decoded.insert(decoded.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
  } while (ret == LZMA_OK);
  const size_t left = stream.avail_in;
  lzma_end(&stream);
  if (ret != LZMA_STREAM_END) {
    problem = ret == LZMA_BUF_ERROR ? "the stream ends before its end marker"
                                    : "the compressed data is damaged (liblzma result " +
                                          std::to_string(static_cast<int>(ret)) + ")";
    return false;
  }
  if (left != 0) {
    problem = "the end marker comes " + std::to_string(left) + " bytes before the stream's end";
    return false;
  }
  return true;
}

bool SplitRecords(const std::vector<uint8_t>& decoded, std::vector<uint8_t>& image,
                  std::vector<StoredRecord>& records, std::string& problem) {
  size_t pos = 0, base = 0;
  while (pos < decoded.size()) {
    if (decoded.size() - pos < kRecordLengthSize) {
      problem = std::to_string(decoded.size() - pos) + " stray bytes at the end of the stream";
      return false;
    }
    const uint32_t length = GetU32(decoded.data() + pos);
    if (length >= kMaxRecordLength || length > decoded.size() - pos - kRecordLengthSize) {
      problem = "record length " + std::to_string(length) + " at stream position " +
                std::to_string(pos) + " runs past the stream";
      return false;
    }
    const auto begin = decoded.begin() + static_cast<std::ptrdiff_t>(pos + kRecordLengthSize);
    if (pos == 0) {
      image.assign(begin, begin + length);
      base = kRecordLengthSize + length;
    } else {
      records.push_back(
          {static_cast<uint32_t>(pos - base), std::vector<uint8_t>(begin, begin + length)});
    }
    pos += kRecordLengthSize + length;
  }
  if (decoded.empty()) {
    problem = "the stream holds no script image";
    return false;
  }
  return true;
}

bool CheckedFileEnd(const std::vector<uint8_t>& file, size_t offset, int64_t blockSize,
                    CheckedEnd& checked, std::string& problem) {
  checked = CheckedEnd();
  checked.end = file.size();
  SignatureFields fields;
  const uint32_t head = static_cast<uint32_t>(std::min<size_t>(file.size(), kHeaderAlignment));
  const SignatureLayout layout =
      ReadSignatureFields(file.data(), head, static_cast<uint32_t>(file.size()), &fields);
  if (layout == SIGNATURE_NONE) return true;
  const std::string table = "the security directory names a certificate table at " +
                            std::to_string(fields.tableOffset) + " (" +
                            std::to_string(fields.tableSize) + " bytes)";
  const int64_t blockEnd = static_cast<int64_t>(offset) + blockSize;
  if (layout == SIGNATURE_DAMAGED) {
    problem = table + ", which does not end the file";
    return false;
  }
  if (blockEnd > fields.tableOffset || fields.tableOffset - blockEnd >= kCertificateAlignment) {
    problem = table + ", which does not follow the data block";
    return false;
  }
  checked.end = static_cast<size_t>(blockEnd);
  checked.tableOffset = fields.tableOffset;
  checked.tableSize = fields.tableSize;
  return true;
}

bool ReadBlock(const std::vector<uint8_t>& file, BlockContents& contents, std::string& problem) {
  if (!FindDataBlock(file, contents.offset)) {
    problem = "no data-block header at any multiple of 512";
    return false;
  }
  const uint8_t* header = file.data() + contents.offset;
  contents.flags = GetU32(header);
  contents.imageSize = GetU32(header + 20);
  contents.blockSize = GetI32(header + 24);
  contents.hasCrc = (contents.flags & DBF_NO_CRC) == 0;
  const int64_t minimum = sizeof(DataBlockHeader) + (contents.hasCrc ? kCrcSize : 0);
  if (contents.blockSize < minimum ||
      static_cast<uint64_t>(contents.blockSize) > file.size() - contents.offset) {
    problem = "data block size does not fit the file";
    return false;
  }
  if (!CheckedFileEnd(file, contents.offset, contents.blockSize, contents.end, problem))
    return false;
  if (contents.hasCrc) {
    const size_t covered =
        (contents.offset == 0 ? static_cast<size_t>(contents.blockSize) : contents.end.end) -
        kCrcSize;
    contents.storedCrc = GetU32(file.data() + covered);
    contents.computedCrc = FileCrc32(file.data(), covered);
  }
  std::vector<uint8_t> decoded;
  if (!DecodeStream(header + sizeof(DataBlockHeader),
                    static_cast<size_t>(contents.blockSize - minimum), decoded, problem) ||
      !SplitRecords(decoded, contents.image, contents.records, problem))
    return false;
  contents.decodedSize = decoded.size();
  if (contents.image.size() != contents.imageSize) {
    problem = "the first record has " + std::to_string(contents.image.size()) +
              " bytes, the header says " + std::to_string(contents.imageSize);
    return false;
  }
  return true;
}

}  // namespace kiln::builder
