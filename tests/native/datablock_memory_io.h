// An in-memory DataBlockIo for the data-block tests: the executable, the
// cache file and extraction destinations are byte vectors, every call is
// counted, and any of them can be made to fail.
#ifndef KILN_TESTS_NATIVE_DATABLOCK_MEMORY_IO_H
#define KILN_TESTS_NATIVE_DATABLOCK_MEMORY_IO_H

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "datablock/datablock_io.h"

namespace kiln::test_io {

// Install points the global BlockIo table at the static callbacks and hands them this object as
// context, so it must stay alive and in place while the code under test runs. Own and cache
// transfers start at a position that seeks set and transfers advance, whereas destination writes
// append. Callbacks that can fail count the call first, so failed calls show up in the counters
// too.
struct MemoryIo {
  std::vector<uint8_t> own;  // the executable
  uint64_t ownPos = 0;
  std::vector<uint8_t> cache;
  uint64_t cachePos = 0;

  int ownReads = 0, ownSeeks = 0, cacheReads = 0, cacheWrites = 0, cacheSeeks = 0;
  int destinationWrites = 0;
  uint32_t largestOwnRead = 0, largestCacheWrite = 0, largestDestinationWrite = 0;
  std::vector<ProgressEvent> events;
  std::vector<int32_t> progressDone;  // ProgressDone at each PROGRESS_DECODE_STEP

  // Failure injection: the n-th call (counted from 1) fails; 0 = never.
  int failOwnReadAt = 0;
  int failCacheWriteAt = 0;
  int failCacheReadAt = 0;
  // A destination that takes at most this many bytes in total.
  uint64_t destinationCapacity = UINT64_MAX;

  void Install() {
    BlockIo.context = this;
    BlockIo.readOwn = ReadOwn;
    BlockIo.seekOwn = SeekOwn;
    BlockIo.seekCache = SeekCache;
    BlockIo.writeCache = WriteCache;
    BlockIo.readCache = ReadCache;
    BlockIo.writeDestination = WriteDestination;
    BlockIo.progress = Progress;
  }

  // Restarts the numbering that the fail settings compare against, so a setting of 1 then hits the
  // next such call. File contents, positions, fail settings and the largest sizes stay as they
  // are.
  void ResetCounts() {
    ownReads = ownSeeks = cacheReads = cacheWrites = cacheSeeks = destinationWrites = 0;
    events.clear();
    progressDone.clear();
  }

  int Count(ProgressEvent event) const {
    return int(std::count(events.begin(), events.end(), event));
  }

 private:
  static MemoryIo& Self(void* context) { return *static_cast<MemoryIo*>(context); }

  // Reads like ReadFile: whatever lies between the position and the end.
  static uint32_t Take(const std::vector<uint8_t>& from, uint64_t& pos, void* buffer,
                       uint32_t count) {
    // A seek may have gone past the end; without this test the unsigned subtraction would wrap to
    // a huge count.
    uint64_t available = pos < from.size() ? from.size() - pos : 0;
    uint32_t n = uint32_t(std::min<uint64_t>(count, available));
    if (n) memcpy(buffer, from.data() + pos, n);
    pos += n;
    return n;
  }

  static bool ReadOwn(void* context, void* buffer, uint32_t count) {
    MemoryIo& m = Self(context);
    m.largestOwnRead = std::max(m.largestOwnRead, count);
    // Counting before comparing makes the first call 1, so 0 never matches. An injected failure
    // leaves the position and buffer untouched.
    if (++m.ownReads == m.failOwnReadAt) return false;
    // A short read fails, yet its bytes are copied and the position moves: with 100 bytes left,
    // asking for 512 returns false at the end of the file.
    return Take(m.own, m.ownPos, buffer, count) == count;
  }
  static bool SeekOwn(void* context, uint32_t offset) {
    MemoryIo& m = Self(context);
    ++m.ownSeeks;
    m.ownPos = offset;
    return true;
  }
  static bool SeekCache(void* context, uint32_t offset) {
    MemoryIo& m = Self(context);
    ++m.cacheSeeks;
    m.cachePos = offset;
    return true;
  }
  static bool WriteCache(void* context, const void* bytes, uint32_t count) {
    MemoryIo& m = Self(context);
    m.largestCacheWrite = std::max(m.largestCacheWrite, count);
    if (++m.cacheWrites == m.failCacheWriteAt) return false;
    // Grows but never shrinks. With 10 bytes stored, writing 4 at position 16 gives 20 bytes, 10
    // to 15 being zero.
    if (m.cache.size() < m.cachePos + count) m.cache.resize(m.cachePos + count);
    memcpy(m.cache.data() + m.cachePos, bytes, count);
    m.cachePos += count;
    return true;
  }
  static int32_t ReadCache(void* context, void* buffer, uint32_t count) {
    MemoryIo& m = Self(context);
    // Unlike ReadOwn, a short read is reported by its count; only the injected failure gives -1.
    if (++m.cacheReads == m.failCacheReadAt) return -1;
    return int32_t(Take(m.cache, m.cachePos, buffer, count));
  }
  static bool WriteDestination(void* context, void* destination, const void* bytes,
                               uint32_t count) {
    MemoryIo& m = Self(context);
    ++m.destinationWrites;
    m.largestDestinationWrite = std::max(m.largestDestinationWrite, count);
    auto& out = *static_cast<std::vector<uint8_t>*>(destination);
    // Refuses the piece whole: at capacity 20000, after 16384 bytes a second piece of 16384 adds
    // nothing.
    if (out.size() + count > m.destinationCapacity) return false;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), p, p + count);
    return true;
  }
  static void Progress(void* context, ProgressEvent event) {
    Self(context).events.push_back(event);
    if (event == PROGRESS_DECODE_STEP) Self(context).progressDone.push_back(ProgressDone);
  }
};

}  // namespace kiln::test_io

#endif
