// What the data-block code needs from the outside world: the executable's
// own file, the cache file of the decoded stream, a destination for
// extracted records, and a place to show progress. The Windows layer fills
// it with Win32 file calls and the loading window; tests and the fuzzer
// fill it with memory.
#ifndef KILN_DATABLOCK_DATABLOCK_IO_H
#define KILN_DATABLOCK_DATABLOCK_IO_H

#include <stdint.h>

#include "base/register_args.h"

namespace kiln {

enum ProgressEvent : int {
  PROGRESS_CHECK = 0,         // the integrity check read another piece
  PROGRESS_DECODE_BEGIN = 1,  // EnsureDecoded starts: the loading deadline restarts
  PROGRESS_DECODE_STEP = 2,   // more bytes were decoded (ProgressDone has moved)
  PROGRESS_DONE = 3,          // EnsureDecoded succeeded: the loading window goes
};

// Every callback gets `context` first. Counts and offsets are in bytes.
// Callbacks take their arguments in registers (base/register_args.h).
struct DataBlockIo {
  void* context;
  // Reads from the executable at its current position; true only when
  // exactly `count` bytes came (0 bytes is a successful read).
  KILN_REGISTER_ARGS bool (*readOwn)(void* context, void* buffer, uint32_t count);
  // Positions the executable at `offset` from its start.
  KILN_REGISTER_ARGS bool (*seekOwn)(void* context, uint32_t offset);
  // Positions the cache file at `offset` from its start.
  KILN_REGISTER_ARGS bool (*seekCache)(void* context, uint32_t offset);
  // Writes at the cache file's position; true only when all bytes went.
  KILN_REGISTER_ARGS bool (*writeCache)(void* context, const void* bytes, uint32_t count);
  // Reads at the cache file's position: the bytes read (a short read at the
  // end of the file is not a failure), or -1 when the read failed.
  KILN_REGISTER_ARGS int32_t (*readCache)(void* context, void* buffer, uint32_t count);
  // Appends to an extraction destination; true only when all bytes went.
  KILN_REGISTER_ARGS bool (*writeDestination)(void* context, void* destination, const void* bytes,
                                              uint32_t count);
  KILN_REGISTER_ARGS void (*progress)(void* context, ProgressEvent event);
};

// The interface in use; set before the data block is searched.
extern DataBlockIo BlockIo;

// Progress of the current long operation, shown by the loading window.
// During the check: bytes read from the start of the file, and the file
// size. During decoding: bytes added to the cache by the current call, and
// the bytes it has to add.
extern int32_t ProgressDone;
extern int32_t ProgressTotal;

}  // namespace kiln

#endif
