// CRC-32 against published check values and a bit-at-a-time reference;
// Crc32Update and each method behind it (table, and folding where the
// processor can) alike.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "datablock/crc32.h"
#include "tests/native/test_bytes.h"

namespace kiln {
namespace {

using test::RandomBytes;
using test::ReferenceCrc32;

using Crc32Function = uint32_t (*)(uint32_t crc, const uint8_t* bytes, uint32_t length);

struct Method {
  const char* name;
  Crc32Function update;
};

// Crc32Update and the methods this processor has.
std::vector<Method> Methods() {
  std::vector<Method> methods = {{"Crc32Update", Crc32Update}, {"table", Crc32UpdateByTable}};
#if KILN_CRC32_CAN_FOLD
  if (Crc32CanFold()) methods.push_back({"folding", Crc32UpdateByFolding});
#endif
#if KILN_CRC32_CAN_FOLD_WIDE
  if (Crc32CanFoldWide()) methods.push_back({"wide folding", Crc32UpdateByWideFolding});
#endif
  return methods;
}

TEST(Crc32, KnownVectors) {
  struct Case {
    const char* text;
    uint32_t crc;
  } cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      // 85 bytes: one folded block and a tail (zlib.crc32).
      {"The quick brown fox jumps over the lazy dog. The quick brown fox jumps over the lazy.",
       0xC85522DCu},
  };
  for (const Method& method : Methods()) {
    for (const Case& c : cases) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(c.text);
      EXPECT_EQ(method.update(0, bytes, uint32_t(strlen(c.text))), c.crc)
          << method.name << " \"" << c.text << '"';
    }
  }
}

// Each method continues a CRC from after `start` bytes over `length` more,
// at the lengths around the folding's 16-, 64- and 128-byte steps and the
// wide method's 256-byte threshold, and at odd starts, so that the value
// carried in and the tail both count.
TEST(Crc32, EveryMethodMatchesTheReferenceAtFoldingBoundaries) {
  const std::vector<uint8_t> bytes = RandomBytes((1u << 20) + 64, 11);
  const size_t lengths[] = {0,   1,   15,  16,  17,  63,   64,   65,
                            127, 128, 129, 255, 256, 257,  383,  384,
                            385, 448, 511, 512, 513, 4095, 4096, (1u << 20) + 13};
  const size_t starts[] = {0, 1, 3, 7, 15, 16, 33};
  for (size_t start : starts) {
    const uint32_t before = ReferenceCrc32(bytes.data(), start);
    for (size_t length : lengths) {
      const uint32_t expected = ReferenceCrc32(bytes.data(), start + length);
      for (const Method& method : Methods()) {
        EXPECT_EQ(method.update(before, bytes.data() + start, uint32_t(length)), expected)
            << method.name << ": start " << start << " length " << length;
      }
    }
  }
}

TEST(Crc32, EveryByteValueAlone) {
  for (int value = 0; value < 256; ++value) {
    uint8_t byte = uint8_t(value);
    EXPECT_EQ(Crc32Update(0, &byte, 1), ReferenceCrc32(&byte, 1)) << value;
  }
}

TEST(Crc32, MatchesReferenceAtEveryLengthAndAlignment) {
  std::vector<uint8_t> bytes = RandomBytes(200, 1);
  for (size_t start = 0; start < 16; ++start) {
    for (size_t length = 0; start + length <= 80; ++length) {
      ASSERT_EQ(Crc32Update(0, bytes.data() + start, uint32_t(length)),
                ReferenceCrc32(bytes.data() + start, length))
          << "start " << start << " length " << length;
    }
  }
}

TEST(Crc32, MatchesReferenceOnLongBuffers) {
  for (size_t size : {size_t(32768), size_t(1) << 20, size_t(3 * 65536 + 7)}) {
    std::vector<uint8_t> bytes = RandomBytes(size, uint32_t(size));
    EXPECT_EQ(Crc32Update(0, bytes.data(), uint32_t(size)), ReferenceCrc32(bytes.data(), size))
        << size;
  }
  std::vector<uint8_t> zeros(100000, 0), ones(100000, 0xFF);
  EXPECT_EQ(Crc32Update(0, zeros.data(), 100000), ReferenceCrc32(zeros.data(), 100000));
  EXPECT_EQ(Crc32Update(0, ones.data(), 100000), ReferenceCrc32(ones.data(), 100000));
}

TEST(Crc32, PiecewiseUpdatesEqualOneUpdate) {
  std::vector<uint8_t> bytes = RandomBytes(100003, 7);
  const uint32_t whole = Crc32Update(0, bytes.data(), uint32_t(bytes.size()));
  // The integrity check's own piece sizes, and awkward ones.
  for (uint32_t piece : {1u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 512u, 4095u, 32768u}) {
    uint32_t crc = 0;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      uint32_t n = uint32_t(std::min<size_t>(piece, bytes.size() - at));
      crc = Crc32Update(crc, bytes.data() + at, n);
    }
    EXPECT_EQ(crc, whole) << "pieces of " << piece;
  }
}

TEST(Crc32, EmptyUpdateKeepsTheValue) {
  uint8_t unused = 0;
  for (uint32_t crc : {0u, 1u, 0xCBF43926u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Crc32Update(crc, &unused, 0), crc);
  }
}

}  // namespace
}  // namespace kiln
