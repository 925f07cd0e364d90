#include "builder/lzma_stream.h"

#include <lzma.h>
#include <string.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "format/datablock_format.h"

namespace kiln::builder {

namespace {

struct EncoderGuard {
  lzma_stream stream = LZMA_STREAM_INIT;
  ~EncoderGuard() { lzma_end(&stream); }
};

[[noreturn]] void Fail(const char* what, lzma_ret ret) {
  throw std::runtime_error(std::string("LZMA encoder: ") + what + " (liblzma result " +
                           std::to_string(static_cast<int>(ret)) + ")");
}

}  // namespace

void CompressFrom(uint64_t total, const StreamReader& read, const StreamWriter& write,
                  uint32_t dictionarySize, const CompressProgress& progress) {
  if (dictionarySize < LZMA_DICT_SIZE_MIN) {
    throw std::runtime_error("LZMA encoder: dictionary size " + std::to_string(dictionarySize) +
                             " is below the minimum of 4096");
  }
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, 6)) throw std::runtime_error("LZMA encoder: preset 6 refused");
  options.dict_size = dictionarySize;

  // The plain LZMA1 filter always ends its output with the end-of-payload
  // marker, which is the only end the reader knows.
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

  uint8_t head[kLzmaHeadSize];
  uint32_t propsSize = 0;
  lzma_ret ret = lzma_properties_size(&propsSize, &filters[0]);
  if (ret != LZMA_OK || propsSize != kLzmaHeadSize) Fail("properties size", ret);
  ret = lzma_properties_encode(&filters[0], head);
  if (ret != LZMA_OK) Fail("properties", ret);
  write(head, sizeof head);

  EncoderGuard guard;
  ret = lzma_raw_encoder(&guard.stream, filters);
  if (ret != LZMA_OK) Fail("setup", ret);

  // The input goes in a MiB at a time, which is also when progress is
  // told; the encoder's output does not depend on how its input is handed
  // over.
  constexpr size_t kStep = 1 << 20;
  std::vector<uint8_t> in(static_cast<size_t>(std::min<uint64_t>(total, kStep)));
  std::vector<uint8_t> out(kStep / 4);
  uint64_t fed = 0, produced = kLzmaHeadSize;
  guard.stream.avail_in = 0;
  for (;;) {
    if (guard.stream.avail_in == 0 && fed < total) {
      if (progress && fed > 0) progress(fed, produced);
      const size_t step = static_cast<size_t>(std::min<uint64_t>(kStep, total - fed));
      read(in.data(), step);
      guard.stream.next_in = in.data();
      guard.stream.avail_in = step;
      fed += step;
    }
    guard.stream.next_out = out.data();
    guard.stream.avail_out = out.size();
    ret = lzma_code(&guard.stream, fed == total ? LZMA_FINISH : LZMA_RUN);
    const size_t made = out.size() - guard.stream.avail_out;
    if (made > 0) write(out.data(), made);
    produced += made;
    if (ret == LZMA_STREAM_END) break;
    if (ret != LZMA_OK) Fail("compression", ret);
  }
  if (progress) progress(total, produced);
}

std::vector<uint8_t> CompressStream(const std::vector<uint8_t>& decoded, uint32_t dictionarySize,
                                    const CompressProgress& progress) {
  std::vector<uint8_t> out;
  size_t at = 0;
  CompressFrom(
      decoded.size(),
      [&](uint8_t* buffer, size_t size) {
        memcpy(buffer, decoded.data() + at, size);
        at += size;
      },
      [&](const uint8_t* data, size_t size) { out.insert(out.end(), data, data + size); },
      dictionarySize, progress);
  return out;
}

}  // namespace kiln::builder
