// Throughput of the runtime's LZMA decoder on one stream of 32 MiB of
// mixed data (text-like runs, repeats and noise, as installers carry),
// decoded in 1 MiB output windows as the record reader does. Built twice:
// decoder_bench with the decoder as the host builds it, and
// decoder_bench_size_opt with the size-optimised decoder the stub ships,
// so that the cost of the smaller code is measured.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdlib.h>

#include <random>
#include <vector>

#include <LzmaDec.h>

#include "builder/lzma_stream.h"

namespace {

std::vector<uint8_t> MixedData(size_t size) {
  std::mt19937 random(7);
  std::vector<uint8_t> data;
  data.reserve(size);
  const char* words[] = {"install ", "kiln ", "data ", "block ", "record ", "\r\n", "0x1F ", "; "};
  while (data.size() < size) {
    switch (random() % 3) {
      case 0:  // text
        for (int i = 0; i < 64; ++i)
          for (const char* w = words[random() % 8]; *w; ++w) data.push_back(uint8_t(*w));
        break;
      case 1: {  // a repeat of something earlier
        const size_t length = 256 + random() % 4096;
        if (data.size() > length) {
          const size_t from = random() % (data.size() - length);
          for (size_t i = 0; i < length; ++i) data.push_back(data[from + i]);
        }
        break;
      }
      default:  // noise, as compressed payloads are
        for (int i = 0; i < 512; ++i) data.push_back(uint8_t(random()));
    }
  }
  data.resize(size);
  return data;
}

void* Allocate(ISzAllocPtr, size_t size) { return malloc(size); }
void Release(ISzAllocPtr, void* block) { free(block); }
const ISzAlloc kMemory = {Allocate, Release};

void BM_DecodeStream(benchmark::State& state) {
  const std::vector<uint8_t> data = MixedData(32u << 20);
  const std::vector<uint8_t> stream = kiln::builder::CompressStream(data, 1u << 20);
  std::vector<uint8_t> window(1u << 20);
  for (auto _ : state) {
    CLzmaDec decoder;
    LzmaDec_CONSTRUCT(&decoder);
    if (LzmaDec_Allocate(&decoder, stream.data(), LZMA_PROPS_SIZE, &kMemory) != SZ_OK) {
      state.SkipWithError("allocate");
      return;
    }
    LzmaDec_Init(&decoder);
    size_t at = LZMA_PROPS_SIZE, produced = 0;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    while (status != LZMA_STATUS_FINISHED_WITH_MARK) {
      SizeT in = stream.size() - at, out = window.size();
      if (LzmaDec_DecodeToBuf(&decoder, window.data(), &out, stream.data() + at, &in,
                              LZMA_FINISH_ANY, &status) != SZ_OK ||
          (in == 0 && out == 0)) {
        state.SkipWithError("decode");
        break;
      }
      at += in;
      produced += out;
    }
    LzmaDec_Free(&decoder, &kMemory);
    if (produced != data.size()) state.SkipWithError("short");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

BENCHMARK(BM_DecodeStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
