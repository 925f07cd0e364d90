// Reads a built script image the way the loader does: little-endian words
// at fixed offsets, independent of the structures the builder writes with,
// and blocks found through the block table.
//
//   +0 flags | +4 blocks[8]: {offset, count} | ... | +100 languageTableSize
//   code block: instructions of 28 bytes, {opcode, p[6]}
//   language table: 10-byte head, then a 32-bit string offset per string
#ifndef KILN_TESTS_NATIVE_IMAGE_READER_H
#define KILN_TESTS_NATIVE_IMAGE_READER_H

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "format/script_image.h"
#include "tests/native/test_bytes.h"

namespace kiln::test {

// Every read throws std::out_of_range past the end of `bytes`.
struct ImageReader {
  std::vector<uint8_t> bytes;

  uint32_t U32(size_t at) const { return test::U32(bytes, at); }
  int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  uint32_t BlockOffset(int block) const { return U32(4 + 8 * block); }
  uint32_t BlockCount(int block) const { return U32(8 + 8 * block); }

  // The encoded bytes of the string at `offset` in the string block.
  std::string String(uint32_t offset) const {
    const size_t at = size_t(BlockOffset(BLOCK_STRINGS)) + offset;
    (void)bytes.at(at);
    return std::string(bytes.begin() + at, std::find(bytes.begin() + at, bytes.end(), 0));
  }
  // The encoded text of language string `k` of table `j`.
  std::string LanguageString(uint32_t j, uint32_t k) const {
    const size_t table = BlockOffset(BLOCK_LANGUAGES) + size_t(j) * U32(100);
    return String(U32(table + kLanguageTableHeadSize + 4 * k));
  }
  // Parameter `k` of instruction `n` of the code block.
  int32_t Param(int n, int k) const { return I32(BlockOffset(BLOCK_CODE) + 28 * n + 4 + 4 * k); }
};

}  // namespace kiln::test

#endif
