// Throughput of Crc32Update, on one read piece of the integrity check
// (32 KB) and on a whole installer-sized buffer (16 MB).
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <random>
#include <vector>

#include "datablock/crc32.h"

namespace {

void BM_Crc32Update(benchmark::State& state) {
  std::vector<uint8_t> bytes(size_t(state.range(0)));
  std::mt19937 random(1);
  for (auto& b : bytes) b = uint8_t(random());
  uint32_t crc = 0;
  for (auto _ : state) {
    crc = kiln::Crc32Update(crc, bytes.data(), uint32_t(bytes.size()));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_Crc32Update)->Arg(32 << 10)->Arg(16 << 20);

}  // namespace

BENCHMARK_MAIN();
