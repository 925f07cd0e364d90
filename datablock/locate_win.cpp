// LocateDataBlock: from the executable's own file to a bound script image.
//
//   1. open the executable; name it in VAR_EXE_PATH, _DIR and _FILE
//   2. search the header and check the CRC (header_scan)
//   3. create the delete-on-close cache file in VAR_TEMP
//   4. read the first record of the stream, the script image, into a
//      GlobalAlloc block, validate it and bind it behind RecordBase
#include "datablock/datablock_io.h"
#include "datablock/header_scan.h"
#include "datablock/locate.h"
#include "datablock/record_reader.h"
#include "datablock/stream_decoder.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "startup/messages.h"
#include "startup/path_text.h"
#include "startup/system_helpers.h"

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

// Reads the image record into a fresh zero-filled block and binds it.
bool LoadScriptImage(uint32_t size) {
  // A size the record length cannot reach is damage, not a reason to try
  // an allocation of gigabytes.
  if (size >= kMaxRecordLength) return false;
  auto* image = static_cast<uint8_t*>(GlobalAlloc(GPTR, size));
  if (image == nullptr) return false;
  // The record must be exactly the header's size: a longer one would put
  // RecordBase inside it.
  if (ReadWholeRecord(-1, image, int32_t(size)) != int32_t(size)) return false;
  if (!ValidateScriptImage(image, size)) return false;
  return BindScriptImage(image, StreamPos);
}

}  // namespace

const char* LocateDataBlock(uint32_t startupFlags) {
  LoadingDeadline = GetTickCount() + 1000;

  char* exePath = Variables[VAR_EXE_PATH];
  GetModuleFileNameA(nullptr, exePath, kTextSize);
  OwnFile = OpenFileKeepAttributes(exePath, GENERIC_READ, OPEN_EXISTING);
  if (OwnFile == INVALID_HANDLE_VALUE) return kMessageStartupError;
  CopyString(Variables[VAR_EXE_DIR], exePath);
  CopyString(Variables[VAR_EXE_FILE], CutLastElement(Variables[VAR_EXE_DIR]));

  UseWin32DataBlockIo();
  ScanResult scan;
  const bool intact = ScanDataBlock(GetFileSize(OwnFile, nullptr), startupFlags, &scan);
  ShowLoadingProgress(true);
  // A header asks for silence even when the rest of the block is damaged,
  // so that the damage is reported silently too.
  if (scan.offset != 0) RuntimeFlags[RF_SILENT] |= int32_t(scan.flags & DBF_SILENT);
  // Stream positions are signed 32-bit, from the end of the header on.
  if (!intact || scan.offset > uint32_t(INT32_MAX) - sizeof(DataBlockHeader)) {
    return kMessageDamaged;
  }
  DataBlockOffset = int32_t(scan.offset);

  ResetDecoder();
  char cacheName[MAX_PATH];
  MakeTempName(cacheName, Variables[VAR_TEMP]);
  CacheFile = CreateFileA(cacheName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (CacheFile == INVALID_HANDLE_VALUE) return kMessageTempFileError;

  if (!SetStreamInput(scan.header)) return kMessageDamaged;
  StreamPos = 0;
  DecodedEnd = 0;
  if (!LoadScriptImage(scan.header.scriptImageSize)) return kMessageDamaged;
  if (scan.header.flags & DBF_UNINSTALLER) ++IsUninstaller;
  return nullptr;
}

}  // namespace kiln
