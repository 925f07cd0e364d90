// CRC-32 of IEEE 802.3, the one zlib's crc32 computes.
#ifndef KILN_DATABLOCK_CRC32_H
#define KILN_DATABLOCK_CRC32_H

#include <stdint.h>

// x86 processors may have carry-less multiplication, and the code to fold
// with it is built there.
#if defined(__i386__) || defined(__x86_64__)
#define KILN_CRC32_CAN_FOLD 1
#else
#define KILN_CRC32_CAN_FOLD 0
#endif
// Folding on AVX-512 registers, in 64-bit builds only.
#if defined(__x86_64__)
#define KILN_CRC32_CAN_FOLD_WIDE 1
#else
#define KILN_CRC32_CAN_FOLD_WIDE 0
#endif

namespace kiln {

// Continues a CRC over `length` more bytes. Starting from 0 the result is
// the standard CRC-32 of the bytes; splitting the bytes over several calls
// gives the same value as one call; a length of 0 returns `crc` unchanged.
// Folds with carry-less multiplication when the processor can (on AVX-512
// registers where it has them), and uses the table method otherwise.
uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, uint32_t length);

// The methods behind Crc32Update, for tests and benchmarks that compare
// them; all give Crc32Update's result. The table method runs anywhere;
// folding only where Crc32CanFold() is true, wide folding only where
// Crc32CanFoldWide() is.
uint32_t Crc32UpdateByTable(uint32_t crc, const uint8_t* bytes, uint32_t length);
#if KILN_CRC32_CAN_FOLD
bool Crc32CanFold();
uint32_t Crc32UpdateByFolding(uint32_t crc, const uint8_t* bytes, uint32_t length);
#endif
#if KILN_CRC32_CAN_FOLD_WIDE
bool Crc32CanFoldWide();
uint32_t Crc32UpdateByWideFolding(uint32_t crc, const uint8_t* bytes, uint32_t length);
#endif

}  // namespace kiln

#endif
