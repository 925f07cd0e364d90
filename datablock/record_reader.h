// The decoded stream, cached in a file as far as it has been decoded, and
// the records read from it.
//
//   decoded stream: [ u32 length | bytes ][ u32 length | bytes ] ...
//                     the script image     RecordBase: the data records
//
// A length is below 2^31. Stream positions are signed 32-bit; nothing is
// read or decoded at or beyond 2^31.
//
// Every function here returns 0 or more on success, or DECODE_READ_ERROR
// (-1: the executable could not be read), DECODE_WRITE_ERROR (-2: the cache
// or the destination could not be written) or DECODE_DATA_ERROR (-3: bad or
// truncated data, a position out of range, or the cache could not be read).
// After an error the positions and files may be out of step.
#ifndef KILN_DATABLOCK_RECORD_READER_H
#define KILN_DATABLOCK_RECORD_READER_H

#include <stdint.h>

#include "format/datablock_format.h"

namespace kiln {

// Compressed bytes are read in pieces of this size, which is also the
// transfer size of record copies; decoded bytes go to the cache straight
// from the decoder's dictionary, as much at a time as a piece gives.
constexpr uint32_t kInputBufferSize = 16384;

// Position in the decoded stream of the next byte ReadRecord reads; the
// cache file's own position stands there whenever a read begins.
extern int32_t StreamPos;
// Decoded bytes written to the cache so far; only grows.
extern int32_t DecodedEnd;
// Offsets in the executable of the next compressed byte and of the end of
// the compressed stream (before the trailing CRC, if any).
extern int32_t InputPos;
extern int32_t InputEnd;
// Stream position of the first data record, the one after the script
// image; the record positions instructions give are relative to it. Set
// when the image is bound.
extern int32_t RecordBase;

// Makes the cache hold the decoded bytes from StreamPos up to StreamPos +
// need, decoding whole input pieces as far as that takes. Needing what the
// cache already holds reads and decodes nothing and leaves the cache
// position alone. Returns 0 or an error.
int32_t EnsureDecoded(int32_t need);

// Reads one record. `position` >= 0 means RecordBase + position; a negative
// position the record at StreamPos. With `buffer` null the record is copied
// to `destination` (handed to BlockIo.writeDestination) and the result is
// its length. With a buffer, at most `bufferSize` bytes are read into it
// and the result is the bytes read; the rest of a longer record stays
// unread and StreamPos stays inside it.
int32_t ReadRecord(int32_t position, void* destination, void* buffer, int32_t bufferSize);

// Reads a record that must fit `buffer` whole: its length, or
// DECODE_DATA_ERROR when it is longer than `bufferSize`. StreamPos ends
// after the record.
int32_t ReadWholeRecord(int32_t position, void* buffer, int32_t bufferSize);

}  // namespace kiln

#endif
