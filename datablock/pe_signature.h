// An Authenticode signature on the installer: signing appends a certificate
// table to the finished file and sets two fields of its PE header, the
// checksum and the security directory entry. The integrity check takes a
// signed file as if it ended where the table begins, and reads those two
// fields as zero (as the stub is built), so that signing and re-signing
// leave the CRC as the builder stored it.
#ifndef KILN_DATABLOCK_PE_SIGNATURE_H
#define KILN_DATABLOCK_PE_SIGNATURE_H

#include <stddef.h>
#include <stdint.h>

namespace kiln {

// A certificate table starts at a multiple of this; signing pads the file
// with zeros up to it.
constexpr uint32_t kCertificateAlignment = 8;

// Where a PE file keeps what signing changes. Offsets are file offsets;
// 0 where the file has no such field (not a PE image, or no security
// directory entry).
struct SignatureFields {
  uint32_t checksumOffset;       // 4 bytes
  uint32_t securityEntryOffset;  // 8 bytes: the table's offset and size
  uint32_t tableOffset;          // the certificate table; 0: not signed
  uint32_t tableSize;
};

enum SignatureLayout {
  SIGNATURE_NONE,     // nothing names a table: the file ends at its end
  SIGNATURE_AT_END,   // a table that ends exactly at the end of the file
  SIGNATURE_DAMAGED,  // a table anywhere else, or half an entry
};

// Reads the PE headers from the first `headSize` bytes of a file of
// `fileSize` bytes. Headers that lie beyond `head` count as no PE image. A
// table at the end must start at an offset that is a non-zero multiple of
// 8 and run to the end of the file.
SignatureLayout ReadSignatureFields(const uint8_t* head, uint32_t headSize, uint32_t fileSize,
                                    SignatureFields* fields);

// Sets to zero the bytes of the checksum and the security directory entry
// that fall within `bytes`, a piece of `size` bytes read from file offset
// `offset`.
void BlankSignatureFields(const SignatureFields& fields, uint32_t offset, uint8_t* bytes,
                          uint32_t size);

}  // namespace kiln

#endif
