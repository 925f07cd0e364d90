// CRC-32 of IEEE 802.3, the one zlib's crc32 computes.
#ifndef KILN_DATABLOCK_CRC32_H
#define KILN_DATABLOCK_CRC32_H

#include <stdint.h>

namespace kiln {

// Continues a CRC over `length` more bytes. Starting from 0 the result is
// the standard CRC-32 of the bytes; splitting the bytes over several calls
// gives the same value as one call; a length of 0 returns `crc` unchanged.
uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, uint32_t length);

}  // namespace kiln

#endif
