// LocateDataBlock: from the executable's own file to its script image.
//
//   1. open the executable
//   2. search the header and check the CRC (header_scan)
//   3. create the delete-on-close cache file in the temporary directory
//   4. read the first record of the stream, the script image, into a
//      GlobalAlloc block for the caller to validate and bind
#include "datablock/locate.h"

#include "base/messages.h"
#include "base/scope_guard.h"
#include "base/system_helpers_win.h"
#include "datablock/datablock_io.h"
#include "datablock/header_scan.h"
#include "datablock/record_reader.h"
#include "datablock/stream_decoder.h"

namespace kiln {

int32_t DataBlockOffset;
int32_t IsUninstaller;

namespace {

// The stream's extent in the executable; false when it does not fit the
// 32-bit positions of the reader.
bool SetStreamInput(const DataBlockHeader& header) {
  DWORD start = SeekOwnFile(DataBlockOffset + int32_t(sizeof(DataBlockHeader)));
  if (start == INVALID_SET_FILE_POINTER || start > DWORD(INT32_MAX)) return false;
  int64_t end = int64_t(start) + header.dataBlockSize - int64_t(sizeof(DataBlockHeader));
  if (!(header.flags & DBF_NO_CRC)) end -= kCrcSize;
  // An end before the start stays as it is: the reader rejects it.
  if (end < INT32_MIN || end > INT32_MAX) return false;
  InputPos = int32_t(start);
  InputEnd = int32_t(end);
  return true;
}

// Reads the image record into a fresh zero-filled block, which `located`
// then owns; false, with nothing allocated, when the record is damaged.
bool ReadScriptImage(uint32_t size, LocatedBlock* located) {
  // A size the record length cannot reach is damage, not a reason to try
  // an allocation of gigabytes.
  if (size >= kMaxRecordLength) return false;
  auto* image = static_cast<uint8_t*>(GlobalAlloc(GPTR, size));
  if (image == nullptr) return false;
  auto freeImage = OnScopeExit([image] { GlobalFree(image); });
  // The record must be exactly the header's size: a longer one would put
  // the record base inside it.
  if (ReadWholeRecord(-1, image, int32_t(size)) != int32_t(size)) return false;
  freeImage.Dismiss();
  located->image = image;
  located->imageSize = size;
  located->recordBase = StreamPos;
  return true;
}

}  // namespace

const char* LocateDataBlock(const char* exePath, const char* tempDir, uint32_t startupFlags,
                            LocatedBlock* located) {
  *located = LocatedBlock{};
  const HANDLE own = OpenFileKeepAttributes(exePath, GENERIC_READ, OPEN_EXISTING);
  if (own == INVALID_HANDLE_VALUE) return kMessageStartupError;
  OwnFile = own;

  UseWin32DataBlockIo();
  ScanResult scan;
  const bool intact = ScanDataBlock(GetFileSize(OwnFile, nullptr), startupFlags, &scan);
  BlockIo.progress(BlockIo.context, PROGRESS_DONE);
  // A header asks for silence even when the rest of the block is damaged,
  // so that the damage is reported silently too.
  if (scan.offset != 0) located->flags = scan.flags;
  // Stream positions are signed 32-bit, from the end of the header on.
  if (!intact || scan.offset > uint32_t(INT32_MAX) - sizeof(DataBlockHeader)) {
    return kMessageDamaged;
  }
  DataBlockOffset = int32_t(scan.offset);

  ResetDecoder();
  char cacheName[MAX_PATH];
  MakeTempName(cacheName, tempDir);
  const HANDLE cache =
      CreateFileA(cacheName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (cache == INVALID_HANDLE_VALUE) return kMessageTempFileError;
  CacheFile = cache;

  if (!SetStreamInput(scan.header)) return kMessageDamaged;
  StreamPos = 0;
  DecodedEnd = 0;
  if (!ReadScriptImage(scan.header.scriptImageSize, located)) return kMessageDamaged;
  return nullptr;
}

}  // namespace kiln
