// The search for the data-block header and the integrity check of the
// executable that carries it, over BlockIo's readOwn and seekOwn.
#ifndef KILN_DATABLOCK_HEADER_SCAN_H
#define KILN_DATABLOCK_HEADER_SCAN_H

#include <stdint.h>

#include "format/datablock_format.h"

namespace kiln {

// Bytes read per step before the header is found (the header alignment) and
// after it.
constexpr uint32_t kCheckChunkSize = 32768;

// Decodes the 28 little-endian bytes of a header.
void ReadDataBlockHeader(const uint8_t* bytes, DataBlockHeader* header);

struct ScanResult {
  DataBlockHeader header;  // valid when offset is not 0
  uint32_t flags;          // the startup flags ORed with the header's flags
  uint32_t offset;         // file offset of the header; 0 = none found
  bool crcChecked;         // the stored CRC was compared and matched
};

// Reads the executable of `fileSize` bytes from its current position, which
// must be offset 0: looks for the header at every non-zero multiple of 512,
// then checks that the block fits the file and, unless the combined flags
// skip it, that the file's last four bytes hold the CRC-32 of everything
// before them. Raises PROGRESS_CHECK for every piece read after the header
// unless the combined flags are silent, and keeps ProgressDone/ProgressTotal
// at bytes read/file size.
//
// A file signed with Authenticode counts as ending where its data block
// ends, which must be where its certificate table begins but for the up to
// 7 bytes of padding signing adds; its PE checksum and security directory
// entry are read as zero. A security directory that names a table anywhere
// but at the very end of the file is damage (pe_signature.h).
//
// Returns true when the block was found and passed. On false the data block
// is damaged; `result->offset` and `flags` still tell whether a header was
// found and what it asked for.
bool ScanDataBlock(uint32_t fileSize, uint32_t startupFlags, ScanResult* result);

}  // namespace kiln

#endif
