// The CRC-32 as the runtime's compiler builds it (size-optimised; on i686
// with a stack that Windows aligns to 4 bytes only, while the folding code
// keeps 16-byte vectors there): folding (and on x86_64 the wide method)
// where the processor has it and the table method agree with each other
// and with a published value, on the test's thread and on threads Windows
// starts with stacks of its own.
#include <gtest/gtest.h>

#include <windows.h>
#include <stdint.h>

#include <random>
#include <vector>

#include "datablock/crc32.h"

namespace kiln {
namespace {

struct Work {
  const std::vector<uint8_t>* bytes;
  int mismatches;
};

// Every start below 16 and lengths across the 64- and 128-byte folding steps.
int CountMismatches(const std::vector<uint8_t>& bytes) {
  int mismatches = 0;
  for (uint32_t start = 0; start < 16; ++start) {
    for (uint32_t length : {0u, 1u, 63u, 64u, 65u, 200u, 256u, 383u, 4095u, 65536u}) {
      const uint8_t* at = bytes.data() + start;
      const uint32_t byTable = Crc32UpdateByTable(0x12345678u, at, length);
      if (Crc32Update(0x12345678u, at, length) != byTable) ++mismatches;
      if (Crc32CanFold() && Crc32UpdateByFolding(0x12345678u, at, length) != byTable) ++mismatches;
#if KILN_CRC32_CAN_FOLD_WIDE
      if (Crc32CanFoldWide() && Crc32UpdateByWideFolding(0x12345678u, at, length) != byTable) {
        ++mismatches;
      }
#endif
    }
  }
  return mismatches;
}

DWORD WINAPI CheckOnThisThread(void* parameter) {
  auto* work = static_cast<Work*>(parameter);
  work->mismatches = CountMismatches(*work->bytes);
  return 0;
}

TEST(Crc32, FoldingAndTableAgreeOnEveryThread) {
  const char* check = "123456789";
  const auto* text = reinterpret_cast<const uint8_t*>(check);
  EXPECT_EQ(Crc32Update(0, text, 9), 0xCBF43926u);
  EXPECT_EQ(Crc32UpdateByTable(0, text, 9), 0xCBF43926u);

  std::vector<uint8_t> bytes(65536 + 16);
  std::mt19937 random(5);
  for (auto& b : bytes) b = uint8_t(random());
  EXPECT_EQ(CountMismatches(bytes), 0);
  for (int i = 0; i < 4; ++i) {
    Work work = {&bytes, -1};
    HANDLE thread = CreateThread(nullptr, 0, CheckOnThisThread, &work, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(work.mismatches, 0) << "thread " << i;
  }
}

}  // namespace
}  // namespace kiln
