// The resumable decoder of the data block's single LZMA1 stream.
//
//   +0  u8   properties       pb * 45 + lp * 9 + lc, at most 224
//   +1  u32  dictionary size  little-endian
//   +5  ...  LZMA1 range-coded data, ended by the end-of-payload marker
//
// Use: ResetDecoder() once per stream; then, repeatedly, set the input
// window of `Decoder` and call DecodeStep(), which advances the window past
// what it consumed and leaves what it decoded in the dictionary, at
// `output`, until the next call. Decoding straight into the dictionary
// spares the copy of every byte into a buffer of the caller's.
#ifndef KILN_DATABLOCK_STREAM_DECODER_H
#define KILN_DATABLOCK_STREAM_DECODER_H

#include <stddef.h>
#include <stdint.h>

#include <LzmaDec.h>

#include "format/datablock_format.h"

namespace kiln {

enum : int {
  DECODE_OK = 0,     // input used up, dictionary's end reached, or the end marker decoded now
  DECODE_ENDED = 1,  // the stream had ended before this call; nothing was done
};

struct StreamDecoder {
  const uint8_t* nextIn;
  uint32_t availIn;
  const uint8_t* output;  // the bytes the last DecodeStep decoded
  uint32_t outputSize;
  uint8_t head[kLzmaHeadSize];  // the stream head, gathered across calls
  uint32_t headCount;
  bool running;  // the head is complete and `lzma` decodes
  bool ended;    // the end-of-payload marker has been decoded
  CLzmaDec lzma;
};

extern StreamDecoder Decoder;

// Largest dictionary a stream head may ask for. The builder's encoder
// writes none larger (1.5 GiB), and a head that asks for more is taken as
// damaged rather than as a reason to reserve gigabytes.
constexpr uint32_t kMaxDictionarySize = 1536u << 20;
// The limit in force; the fuzzer lowers it.
extern uint32_t DictionaryLimit;

// Forgets any earlier stream, releasing its memory, and expects a new head.
void ResetDecoder();

// The decoder's memory (its probabilities and its dictionary): the
// process heap on Windows, malloc natively. Null when there is none.
void* AllocateDecoderMemory(size_t size);
void ReleaseDecoderMemory(void* block);  // null is allowed

// Decodes from the input window until the input is used up, the decoding
// reaches the end of the dictionary (the next call goes on at its start) or
// the stream ends; `output` and `outputSize` give the bytes decoded (none
// but for DECODE_OK). Returns DECODE_OK,
// DECODE_ENDED, or DECODE_DATA_ERROR for a bad head (properties byte above
// 224, dictionary above the limit), malformed data or exhausted memory;
// after an error the caller gives up on the stream.
int DecodeStep();

}  // namespace kiln

#endif
