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

// Fills `buffer` with the next bytes to compress, exactly `size` of them
// (the compressor asks for no more than remain).
using StreamReader = std::function<void(uint8_t* buffer, size_t size)>;

// Takes the next `size` bytes of the compressed stream.
using StreamWriter = std::function<void(const uint8_t* data, size_t size)>;

// Compresses `total` bytes, asked of `read` a MiB at most at a time, into
// one complete stream handed to `write` as it comes: memory stays bounded
// by the dictionary whatever the size of the input. `dictionarySize` must
// be at least 4096; the encoder uses lc=3, lp=0, pb=2. The stream depends
// neither on how the input is read nor on whether `progress` is given.
// Throws std::runtime_error when liblzma refuses the settings or fails;
// what `read` and `write` throw passes through.
void CompressFrom(uint64_t total, const StreamReader& read, const StreamWriter& write,
                  uint32_t dictionarySize = 1u << 20, const CompressProgress& progress = nullptr);

// Compresses `decoded` into one complete stream as the data block holds it.
std::vector<uint8_t> CompressStream(const std::vector<uint8_t>& decoded,
                                    uint32_t dictionarySize = 1u << 20,
                                    const CompressProgress& progress = nullptr);

}  // namespace kiln::builder

#endif
