// Little-endian fields in byte buffers, as the formats store them.
#ifndef KILN_BUILDER_BYTES_H
#define KILN_BUILDER_BYTES_H

#include <stdint.h>

#include <vector>

namespace kiln::builder {

inline void PutU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// Works by shifts on the value, so the host's byte order does not matter: 0x12345678 is stored as
// 78 56 34 12. Four bytes must be writable at `at`.
inline void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void PutI32(uint8_t* at, int32_t value) { PutU32(at, static_cast<uint32_t>(value)); }

inline void AppendU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline uint16_t GetU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

inline uint32_t GetU32(const uint8_t* at) {
  // The bytes are widened to unsigned 32 bits before shifting; as a plain int, a top byte of 0x80
  // or more shifted by 24 would reach the sign bit.
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

inline int32_t GetI32(const uint8_t* at) { return static_cast<int32_t>(GetU32(at)); }

}  // namespace kiln::builder

#endif
