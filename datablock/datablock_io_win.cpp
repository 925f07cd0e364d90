// DataBlockIo over Win32 files: the executable (OwnFile), the cache of the
// decoded stream (CacheFile) and extraction targets given as file handles.
#include "datablock/datablock_io.h"
#include "datablock/locate.h"

namespace kiln {

HANDLE OwnFile;
HANDLE CacheFile;
ProgressFunction ProgressHook;

bool ReadOwnFile(void* buffer, uint32_t count) {
  DWORD read = 0;
  return ReadFile(OwnFile, buffer, count, &read, nullptr) && read == count;
}

DWORD SeekOwnFile(int32_t offset) { return SetFilePointer(OwnFile, offset, nullptr, FILE_BEGIN); }

namespace {

bool SeekTo(HANDLE file, uint32_t offset) {
  // With a high part the low one is unsigned: the whole first 4 GB are
  // reachable. Offsets stay below 2^31, so the failure value is never one.
  LONG high = 0;
  return SetFilePointer(file, LONG(offset), &high, FILE_BEGIN) == offset;
}

// A write to a disk file that reports success with fewer bytes written
// ran out of room; the last error says so for the message that follows.
bool WriteAll(HANDLE file, const void* bytes, uint32_t count) {
  DWORD written = 0;
  if (!WriteFile(file, bytes, count, &written, nullptr)) return false;
  if (written == count) return true;
  SetLastError(ERROR_DISK_FULL);
  return false;
}

KILN_REGISTER_ARGS bool ReadOwn(void*, void* buffer, uint32_t count) {
  return ReadOwnFile(buffer, count);
}

KILN_REGISTER_ARGS bool SeekOwn(void*, uint32_t offset) { return SeekTo(OwnFile, offset); }

KILN_REGISTER_ARGS bool SeekCache(void*, uint32_t offset) { return SeekTo(CacheFile, offset); }

KILN_REGISTER_ARGS bool WriteCache(void*, const void* bytes, uint32_t count) {
  return WriteAll(CacheFile, bytes, count);
}

KILN_REGISTER_ARGS int32_t ReadCache(void*, void* buffer, uint32_t count) {
  DWORD read = 0;
  if (!ReadFile(CacheFile, buffer, count, &read, nullptr)) return -1;
  return int32_t(read);
}

KILN_REGISTER_ARGS bool WriteDestination(void*, void* destination, const void* bytes,
                                         uint32_t count) {
  return WriteAll(static_cast<HANDLE>(destination), bytes, count);
}

KILN_REGISTER_ARGS void Progress(void*, ProgressEvent event) {
  if (ProgressHook != nullptr) ProgressHook(event);
}

}  // namespace

void UseWin32DataBlockIo() {
  BlockIo.context = nullptr;
  BlockIo.readOwn = ReadOwn;
  BlockIo.seekOwn = SeekOwn;
  BlockIo.seekCache = SeekCache;
  BlockIo.writeCache = WriteCache;
  BlockIo.readCache = ReadCache;
  BlockIo.writeDestination = WriteDestination;
  BlockIo.progress = Progress;
}

}  // namespace kiln
