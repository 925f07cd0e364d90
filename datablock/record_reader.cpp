#include "datablock/record_reader.h"

#include <stdint.h>

#include "datablock/datablock_io.h"
#include "datablock/stream_decoder.h"

namespace kiln {

int32_t StreamPos;
int32_t DecodedEnd;
int32_t InputPos;
int32_t InputEnd;
int32_t RecordBase;

namespace {

// The input buffer doubles as the transfer buffer of record copies: a copy
// starts only after decoding for it has finished.
uint8_t InputBuffer[kInputBufferSize];

// Decodes input pieces until the cache reaches `target`.
int32_t DecodeUpTo(int32_t target) {
  void* context = BlockIo.context;
  if (!BlockIo.seekOwn(context, uint32_t(InputPos))) return DECODE_READ_ERROR;
  if (!BlockIo.seekCache(context, uint32_t(DecodedEnd))) return DECODE_WRITE_ERROR;
  const int32_t startEnd = DecodedEnd;
  ProgressTotal = target - startEnd;
  ProgressDone = 0;
  do {
    int32_t left = InputEnd - InputPos;  // both checked non-negative
    uint32_t chunk = left < int32_t(kInputBufferSize) ? uint32_t(left) : kInputBufferSize;
    if (!BlockIo.readOwn(context, InputBuffer, chunk)) return DECODE_READ_ERROR;
    InputPos += int32_t(chunk);
    Decoder.nextIn = InputBuffer;
    Decoder.availIn = chunk;
    // Every piece is decoded to its end, even past the target: the decoder
    // keeps no input of its own between calls.
    for (;;) {
      ProgressDone = DecodedEnd - startEnd;
      BlockIo.progress(context, PROGRESS_DECODE_STEP);
      if (DecodeStep() < 0) return DECODE_DATA_ERROR;
      const uint32_t produced = Decoder.outputSize;
      if (produced == 0) {
        // Input left over means the stream ended before it; no input at all
        // means the stream is shorter than the bytes asked for. A piece
        // that only fed the stream head or the range coder is fine.
        if (Decoder.availIn != 0 || chunk == 0) return DECODE_DATA_ERROR;
        break;
      }
      if (DecodedEnd > INT32_MAX - int32_t(produced)) return DECODE_DATA_ERROR;
      if (!BlockIo.writeCache(context, Decoder.output, produced)) return DECODE_WRITE_ERROR;
      DecodedEnd += int32_t(produced);
      if (Decoder.availIn == 0) break;
    }
  } while (target > DecodedEnd);
  if (!BlockIo.seekCache(context, uint32_t(StreamPos))) return DECODE_DATA_ERROR;
  return 0;
}

// Positions StreamPos at the record, reads its length word and makes the
// cache hold the whole record.
int32_t StartRecord(int32_t position, uint32_t* length) {
  if (position >= 0) {
    int64_t start = int64_t(RecordBase) + position;
    if (RecordBase < 0 || start > INT32_MAX) return DECODE_DATA_ERROR;
    StreamPos = int32_t(start);
    if (!BlockIo.seekCache(BlockIo.context, uint32_t(StreamPos))) return DECODE_DATA_ERROR;
  }
  int32_t r = EnsureDecoded(kRecordLengthSize);
  if (r < 0) return r;
  uint8_t word[kRecordLengthSize];
  if (BlockIo.readCache(BlockIo.context, word, kRecordLengthSize) != int32_t(kRecordLengthSize)) {
    return DECODE_DATA_ERROR;
  }
  StreamPos += kRecordLengthSize;
  *length = LoadLittle32(word);
  if (*length >= kMaxRecordLength) return DECODE_DATA_ERROR;
  return EnsureDecoded(int32_t(*length));
}

}  // namespace

int32_t EnsureDecoded(int32_t need) {
  if (need < 0 || StreamPos < 0 || InputPos < 0 || InputEnd < InputPos) return DECODE_DATA_ERROR;
  // Positions stay below 2^31; a need past that is outside any stream.
  int64_t target = int64_t(StreamPos) + need;
  if (target > INT32_MAX) return DECODE_DATA_ERROR;
  BlockIo.progress(BlockIo.context, PROGRESS_DECODE_BEGIN);
  if (target > DecodedEnd) {
    int32_t r = DecodeUpTo(int32_t(target));
    if (r < 0) return r;  // the loading window stays up after an error
  }
  BlockIo.progress(BlockIo.context, PROGRESS_DONE);
  return 0;
}

int32_t ReadRecord(int32_t position, void* destination, void* buffer, int32_t bufferSize) {
  uint32_t length;
  int32_t r = StartRecord(position, &length);
  if (r < 0) return r;

  if (buffer == nullptr) {
    int32_t total = 0;
    while (length > 0) {
      uint32_t piece = length < kInputBufferSize ? length : kInputBufferSize;
      if (BlockIo.readCache(BlockIo.context, InputBuffer, piece) != int32_t(piece)) {
        return DECODE_DATA_ERROR;
      }
      if (!BlockIo.writeDestination(BlockIo.context, destination, InputBuffer, piece)) {
        return DECODE_WRITE_ERROR;
      }
      total += int32_t(piece);
      length -= piece;
      StreamPos += int32_t(piece);
    }
    return total;
  }

  uint32_t count = length;
  if (bufferSize < 0) bufferSize = 0;
  if (count > uint32_t(bufferSize)) count = uint32_t(bufferSize);
  int32_t got = BlockIo.readCache(BlockIo.context, buffer, count);
  if (got < 0) return DECODE_DATA_ERROR;
  StreamPos += got;
  return got;
}

int32_t ReadWholeRecord(int32_t position, void* buffer, int32_t bufferSize) {
  uint32_t length;
  int32_t r = StartRecord(position, &length);
  if (r < 0) return r;
  if (bufferSize < 0 || length > uint32_t(bufferSize)) return DECODE_DATA_ERROR;
  if (BlockIo.readCache(BlockIo.context, buffer, length) != int32_t(length)) {
    return DECODE_DATA_ERROR;
  }
  StreamPos += int32_t(length);
  return int32_t(length);
}

}  // namespace kiln
