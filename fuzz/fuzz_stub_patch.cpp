// Fuzzes the patch walk of the uninstaller writer with arbitrary patch
// records and stub sizes.
//
//   input: [0..1] stub size, little-endian | the patch record (the rest)
//
// Record and stub live in heap blocks of exactly their sizes, so the
// sanitizers see any read or write past them. The result must match a
// plain model of the walk: entries applied in order until a zero low
// length byte or the end of the record; an entry whose header or bytes run
// past the record, or whose bytes run past the stub, stops the walk with
// false after the entries before it have been applied.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "script/stub_patch.h"

namespace {

uint32_t U32(const uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

bool Model(const std::vector<uint8_t>& record, std::vector<uint8_t>& stub) {
  uint64_t at = 0;
  while (at < record.size() && record[at] != 0) {
    if (record.size() - at < 8) return false;
    const uint64_t length = U32(&record[at]);
    const uint64_t offset = U32(&record[at + 4]);
    if (length > record.size() - at - 8) return false;
    if (offset + length > stub.size()) return false;
    memcpy(stub.data() + offset, &record[at + 8], length);
    at += 8 + length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t stubSize = data[0] | data[1] << 8;
  std::vector<uint8_t> record(data + 2, data + size);

  uint8_t* stub = static_cast<uint8_t*>(malloc(stubSize ? stubSize : 1));
  for (uint32_t i = 0; i < stubSize; ++i) stub[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> expected(stub, stub + stubSize);
  uint8_t* copy = static_cast<uint8_t*>(malloc(record.empty() ? 1 : record.size()));
  if (!record.empty()) memcpy(copy, record.data(), record.size());

  const bool result =
      kiln::ApplyStubPatches(copy, static_cast<uint32_t>(record.size()), stub, stubSize);
  if (result != Model(record, expected)) abort();
  if (stubSize && memcmp(stub, expected.data(), stubSize) != 0) abort();
  if (!record.empty() && memcmp(copy, record.data(), record.size()) != 0) abort();
  free(copy);
  free(stub);
  return 0;
}
