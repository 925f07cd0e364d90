// Reading a finished installer or bare data block back: where its header
// is, the decoded stream, and the script image and records in it. Shared by
// `kiln inspect`, which reports every step, and `kiln extract`.
#ifndef KILN_BUILDER_BLOCK_READER_H
#define KILN_BUILDER_BLOCK_READER_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace kiln::builder {

// Whether the `size` bytes at `at` start with a data-block header.
bool IsHeaderAt(const uint8_t* at, size_t size);

// The offset of the data-block header: 0 for a bare block, else the first
// multiple of 512 that holds one. False when there is none.
bool FindDataBlock(const std::vector<uint8_t>& file, size_t& offset);

// Decodes the whole LZMA stream of `size` bytes at `data` (properties
// byte, dictionary size, data ended by its marker); false with `problem`
// set when it is damaged.
bool DecodeStream(const uint8_t* data, size_t size, std::vector<uint8_t>& decoded,
                  std::string& problem);

// Where a file's data block must end for its CRC: the end of the file, or
// for an installer signed after it was built, the start of its certificate
// table less the up to 7 bytes of padding signing adds.
struct CheckedEnd {
  size_t end = 0;
  uint32_t tableOffset = 0, tableSize = 0;  // 0, 0: not signed
};

// The end for the block of `blockSize` bytes at `offset`; false with
// `problem` set when the file's security directory names a table anywhere
// but right after the block at the end of the file, as the runtime refuses.
bool CheckedFileEnd(const std::vector<uint8_t>& file, size_t offset, int64_t blockSize,
                    CheckedEnd& checked, std::string& problem);

struct StoredRecord {
  uint32_t position;  // after the image: what instructions name it by
  std::vector<uint8_t> bytes;
};

// The script image and the records of a decoded stream; false with
// `problem` set when a length runs past the stream's end.
bool SplitRecords(const std::vector<uint8_t>& decoded, std::vector<uint8_t>& image,
                  std::vector<StoredRecord>& records, std::string& problem);

// Everything a finished installer or bare block holds, read back.
struct BlockContents {
  size_t offset = 0;  // of the header; 0 for a bare block
  uint32_t flags = 0;
  uint32_t imageSize = 0;  // as the header says
  int64_t blockSize = 0;
  bool hasCrc = false;
  CheckedEnd end;  // the signature, if any
  uint32_t storedCrc = 0, computedCrc = 0;
  size_t decodedSize = 0;
  std::vector<uint8_t> image;
  std::vector<StoredRecord> records;
};

// Finds the header, checks the sizes, computes the CRC (a bare block's
// covers the block alone, an installer's the whole file up to its last
// four bytes, or up to its data block's when signed; a mismatch is left
// for the caller to judge), decodes the
// stream and splits it. False with `problem` set when the file cannot be
// read that far; `contents` then holds what was read before.
bool ReadBlock(const std::vector<uint8_t>& file, BlockContents& contents, std::string& problem);

}  // namespace kiln::builder

#endif
