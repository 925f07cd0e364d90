// The header is found by reading the file in 512-byte pieces and testing the
// start of each: a stub is padded to a multiple of 512 before its block.
//
//   [ stub, padded to 512 * n ][ header | stream ... | CRC ]
//    ^ CRC-32 covers from here ..................... ^ up to the last 4 bytes
//
// The CRC is computed while searching, so the file is read only once. A
// signed file ends, for the check, where its certificate table begins, and
// the two header fields signing sets count as zero.
#include "datablock/header_scan.h"

#include <string.h>

#include "datablock/crc32.h"
#include "datablock/datablock_io.h"
#include "datablock/pe_signature.h"

namespace kiln {

namespace {

uint8_t CheckBuffer[kCheckChunkSize];

bool SkipsCrc(uint32_t flags) { return (flags & DBF_NO_CRC) && !(flags & DBF_FORCE_CRC); }

}  // namespace

void ReadDataBlockHeader(const uint8_t* bytes, DataBlockHeader* header) {
  header->flags = LoadLittle32(bytes);
  memcpy(header->magic, bytes + 4, sizeof header->magic);
  memcpy(header->signature, bytes + 8, sizeof header->signature);
  header->scriptImageSize = LoadLittle32(bytes + 20);
  header->dataBlockSize = int32_t(LoadLittle32(bytes + 24));
}

bool ScanDataBlock(uint32_t fileSize, uint32_t startupFlags, ScanResult* result) {
  memset(result, 0, sizeof *result);
  uint32_t remaining = fileSize;
  uint32_t position = 0;
  uint32_t crc = 0;
  bool crcPending = false;
  SignatureFields fields;
  ProgressTotal = int32_t(fileSize);
  ProgressDone = 0;

  while (remaining > 0) {
    uint32_t chunk = result->offset != 0 ? kCheckChunkSize : kHeaderAlignment;
    if (chunk > remaining) chunk = remaining;
    if (!BlockIo.readOwn(BlockIo.context, CheckBuffer, chunk)) return false;

    if (position == 0) {
      const SignatureLayout layout = ReadSignatureFields(CheckBuffer, chunk, fileSize, &fields);
      if (layout == SIGNATURE_DAMAGED) return false;
      if (layout == SIGNATURE_AT_END) {
        remaining = fields.tableOffset;
        ProgressTotal = int32_t(remaining);
        if (chunk > remaining) chunk = remaining;
      }
    }
    if (result->offset == 0) {
      // Offset 0 is the stub's own start and 0 means "not found", so no
      // header is taken there; a piece shorter than a header at the end of
      // the file cannot hold one either.
      if (position != 0 && chunk >= sizeof(DataBlockHeader) && IsDataBlockHeader(CheckBuffer)) {
        ReadDataBlockHeader(CheckBuffer, &result->header);
        result->flags = startupFlags | result->header.flags;
        result->offset = position;
        if (int64_t(result->header.dataBlockSize) > int64_t(remaining)) return false;
        if (fields.tableOffset != 0) {
          // Signing pads the file with up to 7 bytes to align its table:
          // the block ends at most that short of the table, and so does
          // the check.
          const int64_t blockSize = result->header.dataBlockSize;
          if (blockSize < int64_t(sizeof(DataBlockHeader) + kCrcSize) ||
              int64_t(remaining) - blockSize >= int64_t(kCertificateAlignment))
            return false;
          remaining = uint32_t(blockSize);
          if (chunk > remaining) chunk = remaining;
        }
        if (SkipsCrc(result->flags)) break;
        // The stored CRC is not part of what it covers.
        crcPending = true;
        remaining -= kCrcSize;
        if (chunk > remaining) chunk = remaining;
      }
    } else if (!(result->flags & DBF_SILENT)) {
      BlockIo.progress(BlockIo.context, PROGRESS_CHECK);
    }

    BlankSignatureFields(fields, position, CheckBuffer, chunk);
    crc = Crc32Update(crc, CheckBuffer, chunk);
    position += chunk;
    remaining -= chunk;
    ProgressDone = int32_t(position);
  }

  if (result->offset == 0) return false;
  if (crcPending) {
    // A piece that ended in the CRC was cut short above, so the file's
    // position is not necessarily at the CRC.
    uint8_t stored[kCrcSize];
    if (!BlockIo.seekOwn(BlockIo.context, position)) return false;
    if (!BlockIo.readOwn(BlockIo.context, stored, kCrcSize)) return false;
    if (LoadLittle32(stored) != crc) return false;
    result->crcChecked = true;
  }
  return true;
}

}  // namespace kiln
