// Stubs with the PE headers signing looks at, and what a signing tool does
// to a finished installer: for the signature tests, and for the seeds of
// the data-block fuzz targets.
#ifndef KILN_TESTS_NATIVE_PE_TEST_FILE_H
#define KILN_TESTS_NATIVE_PE_TEST_FILE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "tests/native/test_bytes.h"

namespace kiln::test {

constexpr uint32_t kPeHeader = 0x80;

inline void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

// A stub of `size` bytes with the PE headers signing looks at: PE32
// (magic 0x10B) or PE32+ (0x20B) with `directories` data directories, the
// checksum and security directory zero as the stub is built.
inline std::vector<uint8_t> PeStub(size_t size, uint16_t magic, uint32_t directories = 16) {
  std::vector<uint8_t> stub = RandomBytes(size, 7);
  stub[0] = 'M';
  stub[1] = 'Z';
  Put32(stub, 0x3C, kPeHeader);
  memcpy(&stub[kPeHeader], "PE\0\0", 4);
  const size_t optional = kPeHeader + 24;
  stub[optional] = uint8_t(magic);
  stub[optional + 1] = uint8_t(magic >> 8);
  Put32(stub, optional + 64, 0);
  const size_t count = optional + (magic == 0x20B ? 108 : 92);
  Put32(stub, count, directories);
  const size_t security = count + 4 + 4 * 8;
  Put32(stub, security, 0);
  Put32(stub, security + 4, 0);
  return stub;
}

inline size_t SecurityEntry(const std::vector<uint8_t>& file) {
  const size_t optional = kPeHeader + 24;
  return optional + (file[optional + 1] == 0x02 ? 112 : 96) + 4 * 8;
}

// What a signing tool does: a checksum, the table padded to a multiple of
// 8 at the end, and the security directory naming it.
inline std::vector<uint8_t> Signed(std::vector<uint8_t> file, size_t tableSize, uint32_t seed) {
  file.resize((file.size() + 7) / 8 * 8, 0);
  const size_t table = file.size();
  const std::vector<uint8_t> certificate = RandomBytes(tableSize, seed);
  file.insert(file.end(), certificate.begin(), certificate.end());
  Put32(file, kPeHeader + 24 + 64, 0x12345 + seed);
  Put32(file, SecurityEntry(file), uint32_t(table));
  Put32(file, SecurityEntry(file) + 4, uint32_t(tableSize));
  return file;
}

}  // namespace kiln::test

#endif
