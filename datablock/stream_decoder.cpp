/*
 * Runs the LZMA SDK decoder as a resumable step over the single global Decoder. A step first
 * gathers the stream head, which may arrive split over several input windows, then allocates the
 * decoder from it and decodes straight into the dictionary. Output is a view into that dictionary,
 * so the caller must use it before the next step or reset.
 */
#include "datablock/stream_decoder.h"

namespace kiln {

StreamDecoder Decoder;
uint32_t DictionaryLimit = kMaxDictionarySize;

namespace {

void* Allocate(ISzAllocPtr, size_t size) { return AllocateDecoderMemory(size); }
void Release(ISzAllocPtr, void* block) { ReleaseDecoderMemory(block); }

const ISzAlloc kDecoderMemory = {Allocate, Release};

// Turns the complete head into a decoder with its dictionary.
bool StartDecoder(StreamDecoder& d) {
  if (d.head[0] > kLzmaMaxPropertiesByte) return false;
  const uint32_t dictionarySize = uint32_t(d.head[1]) | uint32_t(d.head[2]) << 8 |
                                  uint32_t(d.head[3]) << 16 | uint32_t(d.head[4]) << 24;
  // Checked before LzmaDec_Allocate, which sizes the dictionary from these same head bytes.
  if (dictionarySize > DictionaryLimit) return false;
  if (LzmaDec_Allocate(&d.lzma, d.head, LZMA_PROPS_SIZE, &kDecoderMemory) != SZ_OK) return false;
  LzmaDec_Init(&d.lzma);
  d.running = true;
  return true;
}

}  // namespace

void ResetDecoder() {
  // Free must precede CONSTRUCT, which nulls the pointers without releasing what they hold.
  LzmaDec_Free(&Decoder.lzma, &kDecoderMemory);
  LzmaDec_CONSTRUCT(&Decoder.lzma);
  Decoder.nextIn = nullptr;
  Decoder.availIn = 0;
  Decoder.output = nullptr;
  Decoder.outputSize = 0;
  Decoder.headCount = 0;
  Decoder.running = false;
  Decoder.ended = false;
}

int DecodeStep() {
  StreamDecoder& d = Decoder;
  d.outputSize = 0;
  if (d.ended) return DECODE_ENDED;
  if (!d.running) {
    while (d.headCount < kLzmaHeadSize) {
      // headCount survives the return: after a 3-byte window the next call resumes at head[3].
      if (d.availIn == 0) return DECODE_OK;
      d.head[d.headCount++] = *d.nextIn++;
      --d.availIn;
    }
    if (!StartDecoder(d)) return DECODE_DATA_ERROR;
  }

  CLzmaDec& lzma = d.lzma;
  if (lzma.dicPos == lzma.dicBufSize) lzma.dicPos = 0;  // the dictionary is a ring
  const SizeT start = lzma.dicPos;
  SizeT consumed = d.availIn;
  ELzmaStatus status;
  const SRes result =
      LzmaDec_DecodeToDic(&lzma, lzma.dicBufSize, d.nextIn, &consumed, LZMA_FINISH_ANY, &status);
  // Both counts are at most the input window and the dictionary, which
  // stay below 2^32.
  d.nextIn += consumed;
  d.availIn -= uint32_t(consumed);
  d.output = lzma.dic + start;
  // Decoding stops at dicBufSize, so dicPos never falls below start: from 65,000 in a 65,536-byte
  // buffer, at most 536 bytes come out.
  d.outputSize = uint32_t(lzma.dicPos - start);
  if (result != SZ_OK) return DECODE_DATA_ERROR;
  // This call still returns DECODE_OK so its last bytes are delivered; the next one reports
  // DECODE_ENDED.
  if (status == LZMA_STATUS_FINISHED_WITH_MARK) d.ended = true;
  return DECODE_OK;
}

}  // namespace kiln
