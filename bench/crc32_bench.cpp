// Throughput of Crc32Update, on one read piece of the integrity check
// (32 KB) and on a whole installer-sized buffer (16 MB), and of the
// methods behind it alone: folding on 128-bit registers, which processors
// without AVX-512 use, and the table method, which processors without
// carry-less multiplication use.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <random>
#include <vector>

#include "datablock/crc32.h"

namespace {

template <uint32_t (*Update)(uint32_t, const uint8_t*, uint32_t)>
void BM_Crc32(benchmark::State& state) {
  std::vector<uint8_t> bytes(size_t(state.range(0)));
  std::mt19937 random(1);
  for (auto& b : bytes) b = uint8_t(random());
  uint32_t crc = 0;
  for (auto _ : state) {
    crc = Update(crc, bytes.data(), uint32_t(bytes.size()));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_Crc32<kiln::Crc32Update>)->Name("BM_Crc32Update")->Arg(32 << 10)->Arg(16 << 20);
#if KILN_CRC32_CAN_FOLD
BENCHMARK(BM_Crc32<kiln::Crc32UpdateByFolding>)
    ->Name("BM_Crc32UpdateByFolding")
    ->Arg(32 << 10)
    ->Arg(16 << 20);
#endif
BENCHMARK(BM_Crc32<kiln::Crc32UpdateByTable>)
    ->Name("BM_Crc32UpdateByTable")
    ->Arg(32 << 10)
    ->Arg(16 << 20);

}  // namespace

BENCHMARK_MAIN();
