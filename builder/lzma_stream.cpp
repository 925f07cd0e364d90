#include "builder/lzma_stream.h"

#include <lzma.h>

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

void CompressPieces(const std::vector<StreamPiece>& pieces, std::vector<uint8_t>& out,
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

  const size_t start = out.size();
  out.resize(start + kLzmaHeadSize);
  uint32_t propsSize = 0;
  lzma_ret ret = lzma_properties_size(&propsSize, &filters[0]);
  if (ret != LZMA_OK || propsSize != kLzmaHeadSize) Fail("properties size", ret);
  ret = lzma_properties_encode(&filters[0], out.data() + start);
  if (ret != LZMA_OK) Fail("properties", ret);

  EncoderGuard guard;
  ret = lzma_raw_encoder(&guard.stream, filters);
  if (ret != LZMA_OK) Fail("setup", ret);

  uint64_t total = 0;
  for (const StreamPiece& piece : pieces) total += piece.size;
  // Room for the worst case up front (LZMA grows data that does not
  // compress by well under 2%): the output is never moved while it grows.
  out.reserve(out.size() + total + total / 50 + 65536);
  // The input goes in a MiB at a time so that progress can be told; the
  // encoder's output does not depend on how its input is handed over.
  constexpr size_t kStep = 1 << 20;
  size_t piece = 0, inPiece = 0;
  uint64_t fed = 0;
  guard.stream.avail_in = 0;
  size_t produced = out.size();
  for (;;) {
    if (guard.stream.avail_in == 0 && fed < total) {
      if (progress && fed > 0 && fed % kStep == 0) progress(fed, produced - start);
      while (inPiece == pieces[piece].size) {
        ++piece;
        inPiece = 0;
      }
      const size_t step = std::min<uint64_t>(kStep - fed % kStep, pieces[piece].size - inPiece);
      guard.stream.next_in = pieces[piece].data + inPiece;
      guard.stream.avail_in = step;
      inPiece += step;
      fed += step;
    }
    if (produced == out.size()) out.resize(out.size() + 65536 + (total - fed) / 8);
    guard.stream.next_out = out.data() + produced;
    guard.stream.avail_out = out.size() - produced;
    ret = lzma_code(&guard.stream, fed == total ? LZMA_FINISH : LZMA_RUN);
    produced = out.size() - guard.stream.avail_out;
    if (ret == LZMA_STREAM_END) break;
    if (ret != LZMA_OK) Fail("compression", ret);
  }
  out.resize(produced);
  if (progress) progress(total, produced - start);
}

std::vector<uint8_t> CompressStream(const std::vector<uint8_t>& decoded, uint32_t dictionarySize,
                                    const CompressProgress& progress) {
  std::vector<uint8_t> out;
  CompressPieces({{decoded.data(), decoded.size()}}, out, dictionarySize, progress);
  return out;
}

}  // namespace kiln::builder
