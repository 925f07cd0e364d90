// The header search and the integrity check over installers made by the
// builder: where a header counts, what the CRC covers, and which flags turn
// the check off or on.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "builder/data_block.h"
#include "datablock/datablock_io.h"
#include "datablock/header_scan.h"
#include "tests/native/datablock_scan_fixture.h"
#include "tests/native/test_bytes.h"

namespace kiln {
namespace {

using builder::AttachToStub;
using builder::DataBlockInput;
using builder::WriteDataBlock;
using test::RandomBytes;

// A stub of `stubSize` bytes that starts like an executable.
std::vector<uint8_t> Stub(size_t stubSize) {
  std::vector<uint8_t> stub = RandomBytes(stubSize, 99);
  stub[0] = 'M';
  stub[1] = 'Z';
  return stub;
}

std::vector<uint8_t> Block(uint32_t flags, size_t payload = 1000) {
  DataBlockInput input;
  input.flags = flags;
  input.scriptImage = RandomBytes(300, 5);
  input.records.push_back(RandomBytes(payload, 6));  // incompressible: a long block
  return WriteDataBlock(input);
}

// The 28 header bytes with the given flags, for planting decoys.
std::vector<uint8_t> HeaderBytes(uint32_t flags) {
  std::vector<uint8_t> h(28, 0);
  memcpy(h.data(), &flags, 4);
  memcpy(h.data() + 4, kHeaderMagic, 4);
  memcpy(h.data() + 8, kHeaderSignature, 12);
  return h;
}

TEST_F(ScanTest, FindsTheBlockBehindThePaddedStubAndChecksIt) {
  std::vector<uint8_t> file = AttachToStub(Stub(1300), Block(0, 100000));
  ASSERT_TRUE(Scan(file));
  EXPECT_EQ(result.offset, 1536u);
  EXPECT_TRUE(result.crcChecked);
  EXPECT_EQ(result.flags, 0u);
  EXPECT_EQ(int64_t(result.header.dataBlockSize), int64_t(file.size()) - 1536);
  EXPECT_EQ(ProgressTotal, int32_t(file.size()));
  EXPECT_EQ(ProgressDone, int32_t(file.size() - 4));
  // 512-byte pieces up to the header, then 32 KB pieces.
  EXPECT_EQ(io.largestOwnRead, kCheckChunkSize);
}

TEST_F(ScanTest, EveryFileSizeAroundThePieceBoundaries) {
  // The CRC can end inside the piece that holds the header, exactly at a
  // piece boundary, or a few bytes past one.
  for (size_t payload : {0, 100, 32000, 32700, 32760, 65500, 70000}) {
    for (size_t extra = 0; extra < 6; ++extra) {
      std::vector<uint8_t> file = AttachToStub(Stub(512), Block(0, payload + extra));
      ASSERT_TRUE(Scan(file)) << payload + extra;
      EXPECT_TRUE(result.crcChecked);
      file[file.size() - 5] ^= 1;  // the last byte the CRC covers
      EXPECT_FALSE(Scan(file)) << payload + extra;
    }
  }
}

TEST_F(ScanTest, HeaderOnlyAtNonZeroMultiplesOf512) {
  std::vector<uint8_t> block = Block(DBF_NO_CRC);
  // Behind a stub of 700 bytes, unpadded: offset 700 is not looked at.
  std::vector<uint8_t> unaligned = Stub(700);
  unaligned.insert(unaligned.end(), block.begin(), block.end());
  EXPECT_FALSE(Scan(unaligned));
  EXPECT_EQ(result.offset, 0u);
  // The block alone, at offset 0.
  EXPECT_FALSE(Scan(block));
  EXPECT_EQ(result.offset, 0u);
  // A header at offset 0 is ignored altogether: its flags don't count and
  // the block behind it is checked as usual.
  std::vector<uint8_t> stub = Stub(512);
  std::vector<uint8_t> atZero = HeaderBytes(DBF_SILENT | DBF_NO_CRC);
  std::copy(atZero.begin(), atZero.end(), stub.begin());
  ASSERT_TRUE(Scan(AttachToStub(stub, Block(0))));
  EXPECT_EQ(result.offset, 512u);
  EXPECT_EQ(result.flags, 0u);
  EXPECT_TRUE(result.crcChecked);
}

TEST_F(ScanTest, FlagsAboveBit3AreNoHeader) {
  // Decoys at 512 and 1024 whose flags use bits 4 and 31; the real block
  // follows at 1536 and the CRC still covers the decoys.
  std::vector<uint8_t> stub = Stub(1536);
  std::vector<uint8_t> decoy1 = HeaderBytes(0x10), decoy2 = HeaderBytes(0x80000001u);
  std::copy(decoy1.begin(), decoy1.end(), stub.begin() + 512);
  std::copy(decoy2.begin(), decoy2.end(), stub.begin() + 1024);
  ASSERT_TRUE(Scan(AttachToStub(stub, Block(0))));
  EXPECT_EQ(result.offset, 1536u);

  EXPECT_TRUE(IsDataBlockHeader(HeaderBytes(DBF_ALL).data()));
  EXPECT_FALSE(IsDataBlockHeader(HeaderBytes(0x10).data()));
  std::vector<uint8_t> badMagic = HeaderBytes(0), badSignature = HeaderBytes(0);
  badMagic[7] = 0;
  badSignature[19] = 'v';
  EXPECT_FALSE(IsDataBlockHeader(badMagic.data()));
  EXPECT_FALSE(IsDataBlockHeader(badSignature.data()));
}

TEST_F(ScanTest, CrcCoversStubHeaderAndStream) {
  std::vector<uint8_t> good = AttachToStub(Stub(600), Block(0));
  for (size_t at : {size_t(0), size_t(700), size_t(1024 + 3), size_t(1024 + 100)}) {
    std::vector<uint8_t> bad = good;
    bad[at] ^= 0x40;
    EXPECT_FALSE(Scan(bad)) << at;
  }
  std::vector<uint8_t> badCrc = good;
  badCrc.back() ^= 1;
  EXPECT_FALSE(Scan(badCrc));
}

TEST_F(ScanTest, FlagsThatSkipOrForceTheCheck) {
  struct Case {
    uint32_t headerFlags;
    uint32_t startupFlags;  // "/NCRC" sets DBF_NO_CRC here
    bool checked;
  } cases[] = {
      {0, 0, true},
      {0, DBF_NO_CRC, false},
      {DBF_FORCE_CRC, DBF_NO_CRC, true},
      {DBF_NO_CRC, 0, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> good = AttachToStub(Stub(512), Block(c.headerFlags));
    ASSERT_TRUE(Scan(good, c.startupFlags)) << c.headerFlags << "/" << c.startupFlags;
    EXPECT_EQ(result.crcChecked, c.checked);
    EXPECT_EQ(result.flags, c.headerFlags | c.startupFlags);

    std::vector<uint8_t> corrupt = good;
    corrupt[600] ^= 1;
    EXPECT_EQ(Scan(corrupt, c.startupFlags), !c.checked) << c.headerFlags << "/" << c.startupFlags;

    // The stored CRC is the file's last four bytes, wherever the block ends.
    std::vector<uint8_t> appended = good;
    appended.push_back(0);
    EXPECT_EQ(Scan(appended, c.startupFlags), !c.checked);
  }
}

TEST_F(ScanTest, TruncatedFileIsDamagedEvenWithoutCheck) {
  for (uint32_t flags : {0u, uint32_t(DBF_NO_CRC)}) {
    std::vector<uint8_t> file = AttachToStub(Stub(512), Block(flags));
    file.pop_back();
    EXPECT_FALSE(Scan(file, flags));
    EXPECT_EQ(result.offset, 512u) << "the header itself was found";
  }
}

TEST_F(ScanTest, ReadFailuresAreDamage) {
  std::vector<uint8_t> file = AttachToStub(Stub(512), Block(0, 100000));
  for (int failAt : {1, 2, 3, 5}) {
    io.failOwnReadAt = failAt;
    EXPECT_FALSE(Scan(file)) << failAt;
  }
}

TEST_F(ScanTest, ProgressOnlyAfterTheHeaderAndNeverWhenSilent) {
  // 512 of stub, then a block of about 100 KB: four 32 KB pieces after the
  // header's piece.
  std::vector<uint8_t> file = AttachToStub(Stub(512), Block(0, 100000));
  ASSERT_TRUE(Scan(file));
  uint32_t after = uint32_t(file.size() - 4 - 1024);
  EXPECT_EQ(io.Count(PROGRESS_CHECK), int((after + kCheckChunkSize - 1) / kCheckChunkSize));

  io.ResetCounts();
  ASSERT_TRUE(Scan(file, DBF_SILENT));
  EXPECT_EQ(io.Count(PROGRESS_CHECK), 0);

  io.ResetCounts();
  ASSERT_TRUE(Scan(AttachToStub(Stub(512), Block(DBF_SILENT, 100000))));
  EXPECT_EQ(result.flags & DBF_SILENT, uint32_t(DBF_SILENT));
  EXPECT_EQ(io.Count(PROGRESS_CHECK), 0);
}

TEST_F(ScanTest, HeaderCutShortAtTheEndOfTheFileIsNoHeader) {
  // A file that ends 20 bytes into a header at 1024: flags, magic and
  // signature are there, the two size fields are not (and must not be
  // taken from what the previous piece left in the buffer).
  std::vector<uint8_t> file = Stub(1024);
  std::vector<uint8_t> head = HeaderBytes(0);
  file.insert(file.end(), head.begin(), head.begin() + 20);
  EXPECT_FALSE(Scan(file));
  EXPECT_EQ(result.offset, 0u);
}

}  // namespace
}  // namespace kiln
