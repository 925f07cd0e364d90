// Installers signed after they were built: the PE fields signing sets, the
// certificate table at the end of the file, and the integrity check that
// takes the file as ending where the table begins.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "builder/data_block.h"
#include "datablock/datablock_io.h"
#include "datablock/header_scan.h"
#include "datablock/pe_signature.h"
#include "tests/native/datablock_scan_fixture.h"
#include "tests/native/pe_test_file.h"
#include "tests/native/test_bytes.h"

namespace kiln {
namespace {

using test::RandomBytes;

using test::kPeHeader;
using test::PeStub;
using test::Put32;
using test::SecurityEntry;
using test::Signed;

std::vector<uint8_t> Installer(uint16_t magic) {
  builder::DataBlockInput input;
  input.scriptImage = RandomBytes(300, 5);
  input.records.push_back(RandomBytes(70000, 6));
  return builder::AttachToStub(PeStub(1300, magic), builder::WriteDataBlock(input));
}

TEST(PeSignature, FieldsAndLayoutFromTheHeaders) {
  for (uint16_t magic : {uint16_t(0x10B), uint16_t(0x20B)}) {
    std::vector<uint8_t> file = PeStub(2048, magic);
    SignatureFields fields;
    const uint32_t size = uint32_t(file.size());
    EXPECT_EQ(ReadSignatureFields(file.data(), 512, size, &fields), SIGNATURE_NONE);
    EXPECT_EQ(fields.checksumOffset, kPeHeader + 24 + 64);
    EXPECT_EQ(fields.securityEntryOffset, SecurityEntry(file));
    EXPECT_EQ(fields.tableOffset, 0u);

    const size_t entry = SecurityEntry(file);
    struct Case {
      uint32_t table, tableSize;
      SignatureLayout expected;
    } cases[] = {
        {1024, size - 1024, SIGNATURE_AT_END},
        {1028, size - 1028, SIGNATURE_DAMAGED},      // not a multiple of 8
        {1024, size - 1024 - 8, SIGNATURE_DAMAGED},  // ends before the end
        {1024, size, SIGNATURE_DAMAGED},             // runs past the end
        {0, 100, SIGNATURE_DAMAGED},
        {1024, 0, SIGNATURE_DAMAGED},
        {0xFFFFFFF8u, 16, SIGNATURE_DAMAGED},  // the sum does not wrap
    };
    for (const Case& c : cases) {
      Put32(file, entry, c.table);
      Put32(file, entry + 4, c.tableSize);
      EXPECT_EQ(ReadSignatureFields(file.data(), 512, size, &fields), c.expected)
          << magic << " " << c.table << " " << c.tableSize;
    }
  }
}

// Files that are no PE image, or whose headers lie beyond what was read,
// or that have no security directory, are simply not signed.
TEST(PeSignature, NoSignatureWithoutItsHeaders) {
  SignatureFields fields;
  std::vector<uint8_t> notMz = PeStub(1024, 0x10B);
  notMz[1] = 'X';
  EXPECT_EQ(ReadSignatureFields(notMz.data(), 512, 1024, &fields), SIGNATURE_NONE);
  EXPECT_EQ(fields.checksumOffset, 0u);
  std::vector<uint8_t> far = PeStub(1024, 0x10B);
  Put32(far, 0x3C, 0x7FFFFFF0u);
  EXPECT_EQ(ReadSignatureFields(far.data(), 512, 1024, &fields), SIGNATURE_NONE);
  std::vector<uint8_t> rom = PeStub(1024, 0x107);
  EXPECT_EQ(ReadSignatureFields(rom.data(), 512, 1024, &fields), SIGNATURE_NONE);
  std::vector<uint8_t> four = PeStub(1024, 0x10B, 4);
  EXPECT_EQ(ReadSignatureFields(four.data(), 512, 1024, &fields), SIGNATURE_NONE);
  EXPECT_NE(fields.checksumOffset, 0u);
  EXPECT_EQ(fields.securityEntryOffset, 0u);
  EXPECT_EQ(ReadSignatureFields(four.data(), 0x40, 1024, &fields), SIGNATURE_NONE)
      << "headers beyond the bytes read";
}

TEST(PeSignature, BlankingCoversFieldsAcrossPieces) {
  const SignatureFields fields = {10, 20, 0, 0};
  std::vector<uint8_t> bytes(32, 0xAA);
  // Two pieces split inside the security entry.
  BlankSignatureFields(fields, 0, bytes.data(), 24);
  BlankSignatureFields(fields, 24, bytes.data() + 24, 8);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const bool field = (i >= 10 && i < 14) || (i >= 20 && i < 28);
    EXPECT_EQ(bytes[i], field ? 0 : 0xAA) << i;
  }
}

using SignedScan = ScanTest;

// Signed, and signed again over the first signature's place, the installer
// still passes, its CRC the one the builder stored.
TEST_F(SignedScan, SignedAndResignedInstallersPass) {
  for (uint16_t magic : {uint16_t(0x10B), uint16_t(0x20B)}) {
    const std::vector<uint8_t> installer = Installer(magic);
    ASSERT_NE(installer.size() % 8, 0u) << "signing then pads: the case this is about";
    ASSERT_TRUE(Scan(installer));
    const std::vector<uint8_t> once = Signed(installer, 1527, 1);
    ASSERT_TRUE(Scan(once)) << magic;
    EXPECT_TRUE(result.crcChecked);
    EXPECT_EQ(result.offset, 1536u);
    EXPECT_EQ(ProgressTotal, int32_t((installer.size() + 7) / 8 * 8));
    std::vector<uint8_t> again(once.begin(), once.begin() + (installer.size() + 7) / 8 * 8);
    again.resize(installer.size());
    EXPECT_TRUE(Scan(Signed(again, 2040, 2))) << "re-signed";
  }
}

// A changed byte fails the check as before; a security directory that names
// a table anywhere but at the very end is damage, even with the CRC off.
TEST_F(SignedScan, ChangedBytesAndMisplacedTablesAreDamage) {
  const std::vector<uint8_t> installer = Installer(0x10B);
  const std::vector<uint8_t> good = Signed(installer, 1000, 3);
  const size_t entry = SecurityEntry(good);
  const uint32_t table = uint32_t((installer.size() + 7) / 8 * 8);

  std::vector<uint8_t> changed = good;
  changed[3000] ^= 1;  // inside the data block
  EXPECT_FALSE(Scan(changed));
  std::vector<uint8_t> gap = installer;
  gap.resize(table + 8, 0);  // more than the alignment asks for
  EXPECT_FALSE(Scan(Signed(gap, 1000, 4)));

  struct Case {
    const char* what;
    uint32_t table, tableSize;
  } cases[] = {
      {"into the data block", 4096, uint32_t(good.size()) - 4096},
      {"past the end", table, 1008},
      {"short of the end", table, 992},
      {"inside the stub", 512, 8},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = good;
    Put32(file, entry, c.table);
    Put32(file, entry + 4, c.tableSize);
    EXPECT_FALSE(Scan(file)) << c.what;
    EXPECT_FALSE(Scan(file, DBF_NO_CRC)) << c.what << " with the CRC off";
  }
}

}  // namespace
}  // namespace kiln
