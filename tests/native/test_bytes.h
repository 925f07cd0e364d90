// Byte-level helpers the tests share: test data, a reference CRC-32, a
// little-endian word reader and the lead-byte test of code page 936.
#ifndef KILN_TESTS_NATIVE_TEST_BYTES_H
#define KILN_TESTS_NATIVE_TEST_BYTES_H

#include <stddef.h>
#include <stdint.h>

#include <random>
#include <vector>

namespace kiln::test {

// `n` bytes that no compressor shrinks, the same for the same seed.
inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = uint8_t(random());
  return bytes;
}

// The definition itself: one bit at a time, no table, so that it shares
// nothing with the table-driven code under test.
inline uint32_t ReferenceCrc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// The little-endian word at `at`; throws std::out_of_range past the end.
inline uint32_t U32(const std::vector<uint8_t>& bytes, size_t at) {
  (void)bytes.at(at + 3);
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Code page 936: every byte from 0x81 to 0xFE starts a two-byte character,
// whose trail byte may be 0x40..0xFE, the backslash 0x5C included.
inline bool Is936LeadByte(uint8_t byte) { return byte >= 0x81 && byte <= 0xFE; }

}  // namespace kiln::test

#endif
