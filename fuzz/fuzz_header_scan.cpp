// The header search and integrity check (ScanDataBlock) over an arbitrary
// file held in memory, compared with a plain model of what it must find.
//
// The scan reads the file in pieces: 512 bytes until the header, then
// 32 KiB, with the stored CRC and a signed file's certificate table cut
// off where they start and the PE fields signing sets read as zero. The
// model takes the whole file at once: the first non-zero multiple of 512
// that holds a header with all 28 bytes before the end of the checked
// part, then the size checks, then the CRC of everything before the last
// four checked bytes. Both use the same PE-field reading and blanking
// (pe_signature.h) and the same CRC function, so what is compared is the
// search, the piece arithmetic and the cut-offs.
//
// Every file is scanned with the startup flags 0 and DBF_NO_CRC.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "datablock/crc32.h"
#include "datablock/header_scan.h"
#include "datablock/pe_signature.h"
#include "tests/native/datablock_memory_io.h"

namespace {

using namespace kiln;

struct Expected {
  bool passes;
  uint32_t offset;
  bool crcChecked;
};

bool SkipsCrc(uint32_t flags) { return (flags & DBF_NO_CRC) && !(flags & DBF_FORCE_CRC); }

Expected Model(const std::vector<uint8_t>& file, uint32_t startupFlags) {
  const uint32_t size = uint32_t(file.size());
  if (size == 0) return {false, 0, false};
  SignatureFields fields;
  const uint32_t head = size < kHeaderAlignment ? size : kHeaderAlignment;
  const SignatureLayout layout = ReadSignatureFields(file.data(), head, size, &fields);
  if (layout == SIGNATURE_DAMAGED) return {false, 0, false};
  const uint32_t end = layout == SIGNATURE_AT_END ? fields.tableOffset : size;

  uint32_t offset = 0;
  for (uint64_t at = kHeaderAlignment; at + sizeof(DataBlockHeader) <= end;
       at += kHeaderAlignment) {
    if (IsDataBlockHeader(&file[at])) {
      offset = uint32_t(at);
      break;
    }
  }
  if (offset == 0) return {false, 0, false};
  DataBlockHeader header;
  ReadDataBlockHeader(&file[offset], &header);
  const int64_t blockSize = header.dataBlockSize;
  if (blockSize > int64_t(end) - offset) return {false, offset, false};
  uint64_t checkedEnd = end;
  if (layout == SIGNATURE_AT_END) {
    if (blockSize < int64_t(sizeof(DataBlockHeader) + kCrcSize) ||
        int64_t(end) - offset - blockSize >= int64_t(kCertificateAlignment))
      return {false, offset, false};
    checkedEnd = offset + uint64_t(blockSize);
  }
  if (SkipsCrc(startupFlags | header.flags)) return {true, offset, false};

  std::vector<uint8_t> blanked(file.begin(), file.begin() + ptrdiff_t(checkedEnd));
  BlankSignatureFields(fields, 0, blanked.data(), uint32_t(blanked.size()));
  const uint32_t crc = Crc32Update(0, blanked.data(), uint32_t(checkedEnd - kCrcSize));
  const bool matches = LoadLittle32(&file[checkedEnd - kCrcSize]) == crc;
  return {matches, offset, matches};
}

void Expect(bool condition) {
  if (!condition) abort();
}

test_io::MemoryIo io;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64u << 20)) return 0;
  const std::vector<uint8_t> file(data, data + size);
  for (uint32_t startupFlags : {0u, uint32_t(DBF_NO_CRC)}) {
    io = test_io::MemoryIo{};
    io.own = file;
    io.Install();
    ScanResult result;
    const bool passes = ScanDataBlock(uint32_t(size), startupFlags, &result);
    const Expected expected = Model(file, startupFlags);

    Expect(passes == expected.passes);
    Expect(result.offset == expected.offset);
    Expect(result.crcChecked == expected.crcChecked);
    Expect(ProgressDone >= 0 && ProgressDone <= ProgressTotal && ProgressTotal <= int32_t(size));
    if (result.offset != 0) {
      DataBlockHeader header;
      ReadDataBlockHeader(&file[result.offset], &header);
      Expect(memcmp(&header, &result.header, sizeof header) == 0);
      Expect(result.flags == (startupFlags | header.flags));
    }
    // The scan reads in pieces no larger than its buffer.
    Expect(io.largestOwnRead <= kCheckChunkSize);
  }
  return 0;
}
