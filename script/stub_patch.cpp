#include "script/stub_patch.h"

#include "startup/path_text.h"

namespace kiln {

namespace {

constexpr uint32_t kEntryHeaderSize = 8;

uint32_t ReadU32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

}  // namespace

bool ApplyStubPatches(const uint8_t* record, uint32_t recordSize, uint8_t* stub,
                      uint32_t stubSize) {
  uint32_t cursor = 0;
  while (cursor < recordSize && record[cursor] != 0) {
    // Every comparison is made on what is left, so no sum can wrap.
    if (recordSize - cursor < kEntryHeaderSize) return false;
    const uint32_t length = ReadU32(record + cursor);
    const uint32_t offset = ReadU32(record + cursor + 4);
    cursor += kEntryHeaderSize;
    if (length > recordSize - cursor) return false;
    if (offset > stubSize || length > stubSize - offset) return false;
    CopyBytes(stub + offset, record + cursor, int32_t(length));
    cursor += length;
  }
  return true;
}

}  // namespace kiln
