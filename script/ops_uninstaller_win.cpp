// OP_WRITE_UNINSTALLER: the runtime's own stub, patched, followed by the
// uninstaller's data block, written as a new executable.
#include <windows.h>

#include "datablock/locate.h"
#include "datablock/pe_signature.h"
#include "datablock/record_reader.h"
#include "script/expand.h"
#include "script/ops_uninstaller.h"
#include "script/script_image.h"
#include "script/stub_patch.h"
#include "base/path_text.h"
#include "base/system_helpers_win.h"
#include "script/detail_log.h"

namespace kiln {

namespace {

constexpr int32_t kWrittenText = LanguageString(12);
constexpr int32_t kFailedText = LanguageString(16);

// Reads the patch record at `position` into a zero-filled buffer of `size`
// bytes and applies it to `stub`. The record must be read whole even when
// it holds no entries: only then does the stream stand at the uninstaller
// record that follows it. A record longer than `size` fails, since the
// bytes read next would be the rest of it, not the uninstaller.
bool PatchStub(int32_t position, int32_t size, uint8_t* stub, uint32_t stubSize) {
  if (size < 0) return false;
  uint8_t* record = static_cast<uint8_t*>(GlobalAlloc(GPTR, SIZE_T(size)));
  if (!record) return false;
  bool applied = ReadWholeRecord(position, record, size) >= 0 &&
                 ApplyStubPatches(record, uint32_t(size), stub, stubSize);
  GlobalFree(record);
  return applied;
}

// The patched stub, then the uninstaller record; false on any failure.
bool WriteUninstallerFile(HANDLE file, int32_t patchPosition, int32_t patchSize) {
  const uint32_t stubSize = uint32_t(DataBlockOffset);
  uint8_t* stub = static_cast<uint8_t*>(GlobalAlloc(GPTR, stubSize));
  if (!stub) return false;
  bool written = false;
  SeekOwnFile(0);
  bool read = ReadOwnFile(stub, stubSize);
  if (read) {
    // The uninstaller is a program of its own, not signed: the checksum and
    // the security directory of a signed installer's stub do not apply to
    // it, and its CRC was made with both zero, as the stub is built.
    // The fields are looked for where the integrity check looks for them,
    // in the first 512 bytes.
    SignatureFields fields;
    ReadSignatureFields(stub, stubSize < kHeaderAlignment ? stubSize : kHeaderAlignment, stubSize,
                        &fields);
    BlankSignatureFields(fields, 0, stub, stubSize);
  }
  if (read && PatchStub(patchPosition, patchSize, stub, stubSize)) {
    DWORD count = 0;
    written = WriteFile(file, stub, stubSize, &count, nullptr) && count == stubSize;
  }
  GlobalFree(stub);
  return written && ReadRecord(-1, file, nullptr, 0) >= 0;
}

}  // namespace

// OP_WRITE_UNINSTALLER: file p0 (p3 when p0 is not absolute), patch record
// p1 of p2 bytes, the uninstaller record right behind it.
int32_t OpWriteUninstaller(Operation& op) {
  char* path = op.Path(0);
  if (!IsAbsolutePath(path)) path = op.Path(3);

  ClearReadOnly(path);
  HANDLE file = OpenFileKeepAttributes(path, GENERIC_WRITE, CREATE_ALWAYS);
  bool written = false;
  if (file != INVALID_HANDLE_VALUE) {
    written = WriteUninstallerFile(file, op.Raw(1), op.Raw(2));
    CloseHandle(file);
  }
  if (!written) {
    // Also when the file could not be created: whatever stands there is
    // not an uninstaller to keep.
    DeleteFileA(path);
    op.failed = 1;
    LogDetail(path, kFailedText);
  } else {
    LogDetail(path, kWrittenText);
  }
  return 0;
}

}  // namespace kiln
