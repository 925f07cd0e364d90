// The PE headers, as far as signing touches them:
//
//   +0x3C  u32 offset of "PE\0\0"
//   PE +4  COFF header (20 bytes), then the optional header:
//     +0   u16 magic: 0x10B (PE32) or 0x20B (PE32+)
//     +64  u32 checksum
//     +92 / +108   u32 number of data directories (PE32 / PE32+)
//     +96 / +112   the data directories, 8 bytes each; number 4 is the
//                  security directory, whose address is a file offset
#include "datablock/pe_signature.h"

#include <string.h>

#include "format/datablock_format.h"

namespace kiln {

namespace {

constexpr uint32_t kPeOffsetField = 0x3C;
constexpr uint32_t kOptionalHeaderStart = 24;  // after "PE\0\0" and the COFF header
constexpr uint32_t kChecksumField = 64;
constexpr uint32_t kSecurityDirectory = 4;
constexpr uint32_t kDirectoryEntrySize = 8;

// Whether `size` bytes at `offset` lie within the first `headSize`.
bool Within(uint64_t offset, uint64_t size, uint32_t headSize) { return offset + size <= headSize; }

}  // namespace

SignatureLayout ReadSignatureFields(const uint8_t* head, uint32_t headSize, uint32_t fileSize,
                                    SignatureFields* fields) {
  memset(fields, 0, sizeof *fields);
  if (!Within(kPeOffsetField, 4, headSize) || head[0] != 'M' || head[1] != 'Z')
    return SIGNATURE_NONE;
  const uint32_t pe = LoadLittle32(head + kPeOffsetField);
  const uint64_t optional = uint64_t(pe) + kOptionalHeaderStart;
  if (!Within(optional, 2, headSize) || memcmp(head + pe, "PE\0\0", 4) != 0) return SIGNATURE_NONE;
  const uint32_t magic = uint32_t(head[optional]) | uint32_t(head[optional + 1]) << 8;
  uint32_t countField, directories;
  if (magic == 0x10B) {
    countField = 92;
    directories = 96;
  } else if (magic == 0x20B) {
    countField = 108;
    directories = 112;
  } else {
    return SIGNATURE_NONE;
  }
  if (!Within(optional + countField, 4, headSize)) return SIGNATURE_NONE;
  fields->checksumOffset = uint32_t(optional + kChecksumField);
  if (LoadLittle32(head + optional + countField) <= kSecurityDirectory) return SIGNATURE_NONE;
  const uint64_t entry = optional + directories + kSecurityDirectory * kDirectoryEntrySize;
  if (!Within(entry, kDirectoryEntrySize, headSize)) return SIGNATURE_NONE;
  fields->securityEntryOffset = uint32_t(entry);

  const uint32_t table = LoadLittle32(head + entry);
  const uint32_t size = LoadLittle32(head + entry + 4);
  if (table == 0 && size == 0) return SIGNATURE_NONE;
  fields->tableOffset = table;
  fields->tableSize = size;
  const bool atEnd = table != 0 && size != 0 && table % kCertificateAlignment == 0 &&
                     uint64_t(table) + size == fileSize;
  return atEnd ? SIGNATURE_AT_END : SIGNATURE_DAMAGED;
}

void BlankSignatureFields(const SignatureFields& fields, uint32_t offset, uint8_t* bytes,
                          uint32_t size) {
  const struct {
    uint32_t start, length;
  } ranges[] = {{fields.checksumOffset, 4}, {fields.securityEntryOffset, kDirectoryEntrySize}};
  for (const auto& range : ranges) {
    if (range.start == 0) continue;
    for (uint64_t at = range.start; at < uint64_t(range.start) + range.length; ++at)
      if (at >= offset && at < uint64_t(offset) + size) bytes[at - offset] = 0;
  }
}

}  // namespace kiln
