#include "script/stub_patch.h"

#include "format/datablock_format.h"
#include "base/path_text.h"

namespace kiln {

namespace {

constexpr uint32_t kEntryHeaderSize = 8;

}  // namespace

bool ApplyStubPatches(const uint8_t* record, uint32_t recordSize, uint8_t* stub,
                      uint32_t stubSize) {
  uint32_t cursor = 0;
  while (cursor < recordSize && record[cursor] != 0) {
    // Every comparison is made on what is left, so no sum can wrap.
    if (recordSize - cursor < kEntryHeaderSize) return false;
    const uint32_t length = LoadLittle32(record + cursor);
    const uint32_t offset = LoadLittle32(record + cursor + 4);
    cursor += kEntryHeaderSize;
    if (length > recordSize - cursor) return false;
    if (offset > stubSize || length > stubSize - offset) return false;
    CopyBytes(stub + offset, record + cursor, int32_t(length));
    cursor += length;
  }
  return true;
}

}  // namespace kiln
