// Two ways to the same CRC, both over the bit-reflected register that the
// table method keeps (the CRC before its final inversion):
//
//   by table    a byte at a time, on any processor;
//   by folding  four 16-byte accumulators, each multiplied forward by
//               x^512 mod P with carry-less multiplication (PCLMULQDQ) and
//               added to the next 64 bytes, which leaves a 64-byte block
//               with the same CRC as everything folded into it; the table
//               method then takes that block and the tail.
//   wide        (64-bit builds) the same with two 64-byte accumulators,
//               four 128-bit lanes each, multiplied forward by x^1024 mod P
//               (VPCLMULQDQ on AVX-512 registers): about four times the
//               speed of folding; its 128-byte block and the tail go on
//               by folding.
//
// The processor is asked once, with the tables built on first use. The
// wide method is left out of 32-bit builds: no machine that tests them
// runs AVX-512 code in 32-bit mode.
#include "datablock/crc32.h"

#include "format/datablock_format.h"

#if KILN_CRC32_CAN_FOLD
#include <cpuid.h>
#include <wmmintrin.h>
#endif
#if KILN_CRC32_CAN_FOLD_WIDE
#include <immintrin.h>
#endif

namespace kiln {

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;  // reflected 0x04C11DB7

// The table method goes a byte at a time, built for size: it is the
// fallback of processors without carry-less multiplication (0.46 GB/s
// measured, against 3.4 for slicing by sixteen; still faster than the disks
// of their day) and takes the folding methods' tails. The table lives in
// zero-filled storage and is built on first use: it costs the stub no file
// size, and entry 1 is 0 only while unbuilt.
uint32_t Table[256];

#if KILN_CRC32_CAN_FOLD
bool CanFold;
#endif
#if KILN_CRC32_CAN_FOLD_WIDE
bool CanFoldWide;

// AVX-512 with VPCLMULQDQ, and an operating system that saves the AVX-512
// registers (XCR0: SSE, AVX, opmask and both halves of the upper ZMM state).
bool ProcessorFoldsWide() {
  unsigned eax, ebx, ecx, edx;
  __cpuid(1, eax, ebx, ecx, edx);
  if (!(ecx & bit_OSXSAVE)) return false;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  if (!(ebx & bit_AVX512F) || !(ecx & bit_VPCLMULQDQ)) return false;
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & 0xE6) == 0xE6;
}
#endif

void BuildTables() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
    Table[i] = c;
  }
#if KILN_CRC32_CAN_FOLD
  // Every processor that Windows 7 runs on answers leaf 1, and every one
  // with PCLMULQDQ has SSE2.
  unsigned eax, ebx, ecx, edx;
  __cpuid(1, eax, ebx, ecx, edx);
  CanFold = (ecx & bit_PCLMUL) != 0;
#endif
#if KILN_CRC32_CAN_FOLD_WIDE
  CanFoldWide = CanFold && ProcessorFoldsWide();
#endif
}

void EnsureTables() {
  if (Table[1] == 0) BuildTables();
}

// Advances the register over the bytes.
uint32_t TableRegister(uint32_t crc, const uint8_t* bytes, uint32_t length) {
  while (length-- > 0) crc = (crc >> 8) ^ Table[(crc ^ *bytes++) & 0xFF];
  return crc;
}

#if KILN_CRC32_CAN_FOLD
constexpr uint32_t kFoldBlock = 64;

// The accumulator multiplied forward by 512 bits, plus the next 16 bytes.
__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k,
                                                           const uint8_t* next) {
  const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(next)));
}

// Windows gives 32-bit code a stack aligned to 4 bytes only, and the
// compiler keeps vectors there as if it were aligned to 16.
#if defined(__i386__)
#define KILN_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define KILN_ALIGN_STACK
#endif

// Advances the register over the bytes, folding whole 64-byte blocks. The
// register, added to the first four bytes, makes the CRC of the altered
// bytes from a zero register equal to that of the bytes from `crc`; every
// fold keeps the accumulators congruent, modulo P and shifted by the bytes
// still to come, to all that went into them.
__attribute__((target("pclmul,sse2"))) KILN_ALIGN_STACK uint32_t FoldRegister(uint32_t crc,
                                                                              const uint8_t* bytes,
                                                                              uint32_t length) {
  if (length < kFoldBlock) return TableRegister(crc, bytes, length);
  // In the reflected domain, x^(512+32) mod P for the low half of an
  // accumulator and x^(512-32) mod P for the high half, each shifted left
  // by one.
  const __m128i k = _mm_set_epi64x(0x1C6E41596, 0x154442BD4);
  const __m128i* first = reinterpret_cast<const __m128i*>(bytes);
  __m128i x0 = _mm_xor_si128(_mm_loadu_si128(first), _mm_cvtsi32_si128(int(crc)));
  __m128i x1 = _mm_loadu_si128(first + 1);
  __m128i x2 = _mm_loadu_si128(first + 2);
  __m128i x3 = _mm_loadu_si128(first + 3);
  const uint8_t* end = bytes + (length & ~(kFoldBlock - 1));
  for (bytes += kFoldBlock; bytes != end; bytes += kFoldBlock) {
    x0 = Fold(x0, k, bytes);
    x1 = Fold(x1, k, bytes + 16);
    x2 = Fold(x2, k, bytes + 32);
    x3 = Fold(x3, k, bytes + 48);
  }
  __m128i block[4] = {x0, x1, x2, x3};
  crc = TableRegister(0, reinterpret_cast<const uint8_t*>(block), kFoldBlock);
  return TableRegister(crc, end, length % kFoldBlock);
}
#endif

#if KILN_CRC32_CAN_FOLD_WIDE
constexpr uint32_t kWideBlock = 128;

#define KILN_TARGET_WIDE __attribute__((target("avx512f,vpclmulqdq")))

// The accumulator's four lanes multiplied forward by 1024 bits, plus the
// next 64 bytes.
KILN_TARGET_WIDE inline __m512i FoldWide(__m512i x, __m512i k, const uint8_t* next) {
  const __m512i low = _mm512_clmulepi64_epi128(x, k, 0x00);
  const __m512i high = _mm512_clmulepi64_epi128(x, k, 0x11);
  return _mm512_ternarylogic_epi64(low, high, _mm512_loadu_si512(next), 0x96);  // a ^ b ^ c
}

// As FoldRegister, over 128-byte blocks; the block the accumulators leave
// and the tail go on by folding.
KILN_TARGET_WIDE uint32_t FoldWideRegister(uint32_t crc, const uint8_t* bytes, uint32_t length) {
  if (length < 2 * kWideBlock) return FoldRegister(crc, bytes, length);
  // x^(1024+32) and x^(1024-32) mod P, reflected and shifted as in
  // FoldRegister, in every lane.
  const __m512i k = _mm512_set4_epi64(0x14A7FE880, 0x1E88EF372, 0x14A7FE880, 0x1E88EF372);
  __m512i x0 = _mm512_xor_si512(_mm512_loadu_si512(bytes),
                                _mm512_castsi128_si512(_mm_cvtsi32_si128(int(crc))));
  __m512i x1 = _mm512_loadu_si512(bytes + 64);
  const uint8_t* end = bytes + (length & ~(kWideBlock - 1));
  for (bytes += kWideBlock; bytes != end; bytes += kWideBlock) {
    x0 = FoldWide(x0, k, bytes);
    x1 = FoldWide(x1, k, bytes + 64);
  }
  uint8_t block[kWideBlock];
  _mm512_storeu_si512(block, x0);
  _mm512_storeu_si512(block + 64, x1);
  // Folding's SSE code runs at half speed or worse while the upper halves
  // of the vector registers hold data.
  _mm256_zeroupper();
  crc = FoldRegister(0, block, kWideBlock);
  return FoldRegister(crc, end, length % kWideBlock);
}
#endif

}  // namespace

uint32_t Crc32UpdateByTable(uint32_t crc, const uint8_t* bytes, uint32_t length) {
  EnsureTables();
  return ~TableRegister(~crc, bytes, length);
}

#if KILN_CRC32_CAN_FOLD
bool Crc32CanFold() {
  EnsureTables();
  return CanFold;
}

uint32_t Crc32UpdateByFolding(uint32_t crc, const uint8_t* bytes, uint32_t length) {
  EnsureTables();
  return ~FoldRegister(~crc, bytes, length);
}
#endif

#if KILN_CRC32_CAN_FOLD_WIDE
bool Crc32CanFoldWide() {
  EnsureTables();
  return CanFoldWide;
}

uint32_t Crc32UpdateByWideFolding(uint32_t crc, const uint8_t* bytes, uint32_t length) {
  EnsureTables();
  return ~FoldWideRegister(~crc, bytes, length);
}
#endif

uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, uint32_t length) {
  EnsureTables();
#if KILN_CRC32_CAN_FOLD_WIDE
  if (CanFoldWide) return ~FoldWideRegister(~crc, bytes, length);
#endif
#if KILN_CRC32_CAN_FOLD
  if (CanFold) return ~FoldRegister(~crc, bytes, length);
#endif
  return ~TableRegister(~crc, bytes, length);
}

}  // namespace kiln
