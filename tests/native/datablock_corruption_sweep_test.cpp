// Every byte of a small installer's data block changed in turn, read the
// way the stub reads it at start: the header search and integrity check,
// the stream placed behind the header, the script image decoded and
// validated, and every record decoded. With the check on, every change is
// damage; with /NCRC the reader meets the changed bytes themselves and
// must come out with damage or a normal load, never a crash (the
// sanitizer build runs this too) or a read past what it was given.
#include <gtest/gtest.h>
#include <stdint.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builder/data_block.h"
#include "builder/project.h"
#include "datablock/header_scan.h"
#include "datablock/record_reader.h"
#include "datablock/stream_decoder.h"
#include "script/script_image.h"
#include "tests/native/datablock_memory_io.h"
#include "tests/native/test_bytes.h"

namespace kiln {
namespace {

namespace fs = std::filesystem;

enum class Load { kDamaged, kNormal };

// A sample as people describe one: a section that makes its folder and
// extracts two files, one of them long enough for several decoder pieces.
std::vector<uint8_t> SampleInstaller() {
  char pattern[] = "/tmp/kiln-sweep-XXXXXX";
  EXPECT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "readme.txt") << "Read me first.\r\n";
  std::ofstream(dir / "data.bin", std::ios::binary)
      << std::string(3000, 'a') << std::string(2000, 'b');
  std::ofstream(dir / "setup.toml") << R"(code = '''
main:
  create_dir $INSTDIR 1
  extract_file 0 "$INSTDIR\readme.txt" readme -1 -1
  extract_file 0 "$INSTDIR\data.bin" data -1 -1
  return
'''
[[section]]
name = "Main"
flags = ["selected"]
code = "main"
[[record]]
name = "readme"
file = "readme.txt"
[[record]]
name = "data"
file = "data.bin"
)";
  builder::DataBlockInput input = builder::LoadProject((dir / "setup.toml").string());
  fs::remove_all(dir);
  std::vector<uint8_t> stub = test::RandomBytes(1024, 3);
  stub[0] = 'M';
  stub[1] = 'Z';
  return builder::AttachToStub(stub, builder::WriteDataBlock(input));
}

class CorruptionSweep : public ::testing::Test {
 protected:
  // The start-up reads of `file`, with the startup flags given.
  Load Read(const std::vector<uint8_t>& file, uint32_t startupFlags) {
    io_ = test_io::MemoryIo{};
    io_.own = file;
    io_.Install();
    ScanResult scan;
    if (!ScanDataBlock(uint32_t(file.size()), startupFlags, &scan)) return Load::kDamaged;
    const DataBlockHeader& header = scan.header;
    int64_t start = int64_t(scan.offset) + int64_t(sizeof(DataBlockHeader));
    int64_t end = start + header.dataBlockSize - int64_t(sizeof(DataBlockHeader));
    if (!(header.flags & DBF_NO_CRC)) end -= kCrcSize;
    if (start > INT32_MAX || end < INT32_MIN || end > INT32_MAX) return Load::kDamaged;
    ResetDecoder();
    InputPos = int32_t(start);
    InputEnd = int32_t(end);
    StreamPos = DecodedEnd = RecordBase = 0;
    if (header.scriptImageSize >= kMaxRecordLength) return Load::kDamaged;
    std::vector<uint8_t> image(header.scriptImageSize);
    if (ReadWholeRecord(-1, image.data(), int32_t(image.size())) != int32_t(image.size()))
      return Load::kDamaged;
    if (!ValidateScriptImage(image.data(), uint32_t(image.size()))) return Load::kDamaged;
    RecordBase = StreamPos;
    for (int record = 0; record < 2; ++record) {
      std::vector<uint8_t> copied;
      if (ReadRecord(-1, &copied, nullptr, 0) < 0) return Load::kDamaged;
    }
    return Load::kNormal;
  }

  test_io::MemoryIo io_;
};

TEST_F(CorruptionSweep, EveryChangedByteIsDamageOrANormalLoad) {
  const std::vector<uint8_t> good = SampleInstaller();
  ASSERT_EQ(Read(good, 0), Load::kNormal);
  ASSERT_EQ(Read(good, DBF_NO_CRC), Load::kNormal);
  const size_t blockStart = 1024;
  int normalWithoutCheck = 0, changes = 0;
  for (size_t at = blockStart; at < good.size(); ++at) {
    for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
      std::vector<uint8_t> file = good;
      file[at] ^= flip;
      ++changes;
      ASSERT_EQ(Read(file, 0), Load::kDamaged) << "byte " << at << " ^ " << int(flip);
      if (Read(file, DBF_NO_CRC) == Load::kNormal) ++normalWithoutCheck;
    }
  }
  // The stored CRC itself and bytes the decoder never reaches (the
  // stream's tail after its end marker) load normally without the check;
  // most changes do not.
  EXPECT_GT(normalWithoutCheck, 0);
  EXPECT_LT(normalWithoutCheck, changes / 2);
  std::cout << changes << " changes; without the check " << normalWithoutCheck
            << " loaded normally, the rest were damage\n";
}

// A file cut short at any length is damage, with or without the check.
TEST_F(CorruptionSweep, EveryTruncationIsDamage) {
  const std::vector<uint8_t> good = SampleInstaller();
  for (size_t size = 0; size < good.size(); ++size) {
    std::vector<uint8_t> file(good.begin(), good.begin() + ptrdiff_t(size));
    ASSERT_EQ(Read(file, 0), Load::kDamaged) << size;
    ASSERT_EQ(Read(file, DBF_NO_CRC), Load::kDamaged) << size;
  }
}

}  // namespace
}  // namespace kiln
