// The compressed stream of a data block, made with liblzma's raw LZMA1
// encoder.
//
//   +0  u8   properties      pb * 45 + lp * 9 + lc
//   +1  u32  dictionary size little-endian
//   +5  ...  range-coded LZMA1 data, ended by the end-of-payload marker
#ifndef KILN_BUILDER_LZMA_STREAM_H
#define KILN_BUILDER_LZMA_STREAM_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <vector>

namespace kiln::builder {

// Told the bytes read and written so far, after each MiB of input and
// once at the end.
using CompressProgress = std::function<void(uint64_t bytesIn, uint64_t bytesOut)>;

// A run of bytes to compress; the pieces of one stream follow each other.
struct StreamPiece {
  const uint8_t* data;
  size_t size;
};

// Compresses the pieces, one after the other, into one complete stream,
// appended to `out` (nothing else is copied). The same stream as
// CompressStream of their concatenation.
void CompressPieces(const std::vector<StreamPiece>& pieces, std::vector<uint8_t>& out,
                    uint32_t dictionarySize = 1u << 20, const CompressProgress& progress = nullptr);

// Compresses `decoded` into one complete stream as the data block holds it.
// `dictionarySize` must be at least 4096; the encoder uses lc=3, lp=0, pb=2.
// The stream does not depend on whether `progress` is given.
// Throws std::runtime_error when liblzma refuses the settings or fails.
std::vector<uint8_t> CompressStream(const std::vector<uint8_t>& decoded,
                                    uint32_t dictionarySize = 1u << 20,
                                    const CompressProgress& progress = nullptr);

}  // namespace kiln::builder

#endif
