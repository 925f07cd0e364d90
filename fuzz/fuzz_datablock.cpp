// Fuzzes the data-block reader with an arbitrary "executable": the header
// search and integrity check, then the LZMA stream and its records, read
// through an in-memory DataBlockIo. When no header is found the input is
// taken as a compressed stream by itself, so the decoder and the record
// framing are reached without a valid header too.
//
// Besides the sanitizers, one property is checked: a record copied out and
// the same record read again into a buffer, after the reader has moved on,
// give the same bytes.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "datablock/datablock_io.h"
#include "datablock/header_scan.h"
#include "datablock/record_reader.h"
#include "datablock/stream_decoder.h"
#include "script/script_image.h"

namespace {

using namespace kiln;

// What a run may decode; a stream that expands further fails as a full disk
// would.
constexpr size_t kCacheLimit = 4u << 20;
constexpr size_t kKeptCopy = 65536;

struct FuzzIo {
  const uint8_t* own;
  size_t ownSize;
  uint64_t ownPos;
  std::vector<uint8_t> cache;
  uint64_t cachePos;
  std::vector<uint8_t> copy;  // the first kKeptCopy bytes of the last copied record
};

FuzzIo io;
uint8_t Buffer[kKeptCopy];

bool ReadOwn(void*, void* buffer, uint32_t count) {
  uint64_t available = io.ownPos < io.ownSize ? io.ownSize - io.ownPos : 0;
  uint32_t n = count < available ? count : uint32_t(available);
  if (n) memcpy(buffer, io.own + io.ownPos, n);
  io.ownPos += n;
  return n == count;
}
bool SeekOwn(void*, uint32_t offset) {
  io.ownPos = offset;
  return true;
}
bool SeekCache(void*, uint32_t offset) {
  io.cachePos = offset;
  return true;
}
bool WriteCache(void*, const void* bytes, uint32_t count) {
  if (io.cachePos + count > kCacheLimit) return false;
  if (io.cache.size() < io.cachePos + count) io.cache.resize(io.cachePos + count);
  if (count) memcpy(io.cache.data() + io.cachePos, bytes, count);
  io.cachePos += count;
  return true;
}
int32_t ReadCache(void*, void* buffer, uint32_t count) {
  uint64_t available = io.cachePos < io.cache.size() ? io.cache.size() - io.cachePos : 0;
  uint32_t n = count < available ? count : uint32_t(available);
  if (n) memcpy(buffer, io.cache.data() + io.cachePos, n);
  io.cachePos += n;
  return int32_t(n);
}
bool WriteDestination(void*, void*, const void* bytes, uint32_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  size_t keep = io.copy.size() < kKeptCopy ? kKeptCopy - io.copy.size() : 0;
  io.copy.insert(io.copy.end(), p, p + (count < keep ? count : keep));
  return true;
}
void Progress(void*, ProgressEvent) {}

// Where the compressed stream lies and how long the first record may be.
bool PlaceStream(size_t size, uint32_t* imageSize) {
  ScanResult scan;
  bool found = false;
  for (uint32_t startupFlags : {0u, uint32_t(DBF_NO_CRC)}) {
    io.ownPos = 0;
    found = ScanDataBlock(uint32_t(size), startupFlags, &scan);
  }
  if (!found) {
    InputPos = 0;
    InputEnd = int32_t(size);
    *imageSize = 4096;
    return true;
  }
  int64_t start = int64_t(scan.offset) + int64_t(sizeof(DataBlockHeader));
  int64_t end = start + scan.header.dataBlockSize - int64_t(sizeof(DataBlockHeader));
  if (!(scan.header.flags & DBF_NO_CRC)) end -= kCrcSize;
  if (start > INT32_MAX || end < INT32_MIN || end > INT32_MAX) return false;
  InputPos = int32_t(start);
  InputEnd = int32_t(end);
  *imageSize = scan.header.scriptImageSize < kKeptCopy ? scan.header.scriptImageSize : kKeptCopy;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  DictionaryLimit = 1u << 20;
  io.own = data;
  io.ownSize = size;
  io.ownPos = 0;
  io.cache.clear();
  io.cachePos = 0;
  BlockIo = {nullptr,    ReadOwn,   SeekOwn,          SeekCache,
             WriteCache, ReadCache, WriteDestination, Progress};

  uint32_t imageSize;
  if (!PlaceStream(size, &imageSize)) return 0;
  ResetDecoder();
  StreamPos = 0;
  DecodedEnd = 0;
  RecordBase = 0;
  if (ReadWholeRecord(-1, Buffer, int32_t(imageSize)) < 0) return 0;
  RecordBase = StreamPos;

  int32_t position = 0;
  for (int i = 0; i < 16; ++i) {
    io.copy.clear();
    const int32_t length = ReadRecord(position, nullptr, nullptr, 0);
    if (length < 0) break;
    const int32_t next = StreamPos - RecordBase;
    // Back to the same record, now from the cache only.
    const int32_t again = ReadRecord(position, nullptr, Buffer, int32_t(kKeptCopy));
    const size_t kept = io.copy.size();
    if (again != int32_t(kept < size_t(length) ? kept : size_t(length))) __builtin_trap();
    // An empty copy may have no storage at all.
    if (kept != 0 && memcmp(Buffer, io.copy.data(), kept) != 0) __builtin_trap();
    position = next;
  }
  return 0;
}
