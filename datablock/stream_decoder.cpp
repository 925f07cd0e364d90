#include "datablock/stream_decoder.h"

#include <stdlib.h>

namespace kiln {

StreamDecoder Decoder;
uint32_t DictionaryLimit = kMaxDictionarySize;

namespace {

// Turns the complete head into a raw LZMA1 decoder.
bool StartDecoder(StreamDecoder& d) {
  if (d.head[0] > kLzmaMaxPropertiesByte) return false;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, d.head, kLzmaHeadSize) != LZMA_OK) {
    return false;
  }
  const auto* options = static_cast<const lzma_options_lzma*>(filters[0].options);
  bool started =
      options->dict_size <= DictionaryLimit && lzma_raw_decoder(&d.lzma, filters) == LZMA_OK;
  // liblzma allocated the options with its default allocator, malloc.
  free(filters[0].options);
  d.running = started;
  return started;
}

}  // namespace

void ResetDecoder() {
  lzma_end(&Decoder.lzma);
  Decoder.nextIn = nullptr;
  Decoder.availIn = 0;
  Decoder.nextOut = nullptr;
  Decoder.availOut = 0;
  Decoder.headCount = 0;
  Decoder.running = false;
  Decoder.ended = false;
}

int DecodeStep() {
  StreamDecoder& d = Decoder;
  if (d.ended) return DECODE_ENDED;
  if (!d.running) {
    while (d.headCount < kLzmaHeadSize) {
      if (d.availIn == 0) return DECODE_OK;
      d.head[d.headCount++] = *d.nextIn++;
      --d.availIn;
    }
    if (!StartDecoder(d)) return DECODE_DATA_ERROR;
  }

  d.lzma.next_in = d.nextIn;
  d.lzma.avail_in = d.availIn;
  d.lzma.next_out = d.nextOut;
  d.lzma.avail_out = d.availOut;
  lzma_ret ret = lzma_code(&d.lzma, LZMA_RUN);
  // The windows are 32-bit, so what is left of them fits again.
  d.nextIn = d.lzma.next_in;
  d.availIn = uint32_t(d.lzma.avail_in);
  d.nextOut = d.lzma.next_out;
  d.availOut = uint32_t(d.lzma.avail_out);

  switch (ret) {
    case LZMA_OK:
    case LZMA_BUF_ERROR:  // no progress possible with these windows; not fatal
      return DECODE_OK;
    case LZMA_STREAM_END:
      d.ended = true;
      return DECODE_OK;
    default:
      return DECODE_DATA_ERROR;
  }
}

}  // namespace kiln
