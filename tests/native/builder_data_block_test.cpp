/*
 * Checks a data block from the inside out: the LZMA stream, the framed records in it, the 28-byte
 * header before it and the CRC behind it, then the installers and uninstaller records made from
 * such blocks. Pattern supplies repeatable input, DecodeStream unpacks results with liblzma, and
 * FrameRecords gives the bytes a block's stream must unpack to. WriteDataBlock has to run first:
 * it leaves the CRC field zero, and AttachToStub or FillStandaloneCrc fills it once the bytes it
 * covers are known.
 */
#include <gtest/gtest.h>
#include <lzma.h>
#include <string.h>

#include <random>
#include <sstream>

#include "builder/data_block.h"
#include "builder/inspect.h"
#include "builder/installer.h"
#include "builder/lzma_stream.h"
#include "builder/script_builder.h"
#include "builder/uninstaller.h"
#include "format/datablock_format.h"
#include "tests/native/test_bytes.h"

namespace kiln::builder {
namespace {

using test::ReferenceCrc32;
using test::U32;

// Decodes a stream as the runtime's decoder sees it: 5-byte head, raw
// LZMA1, end marker. Fails the test unless the marker ends the input.
std::vector<uint8_t> DecodeStream(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  if (size < 5) {
    ADD_FAILURE() << "stream shorter than its head";
    return out;
  }
  // A raw decoder reads no container header, so its settings must come from the 5-byte head; the
  // LZMA_VLI_UNKNOWN entry ends the filter list.
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  EXPECT_EQ(lzma_properties_decode(&filters[0], nullptr, data, 5), LZMA_OK);
  lzma_stream stream = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_raw_decoder(&stream, filters), LZMA_OK);
  // With a null allocator liblzma takes the options from malloc and leaves them to the caller; the
  // decoder no longer needs them once it is set up.
  free(filters[0].options);
  stream.next_in = data + 5;
  stream.avail_in = size - 5;
  lzma_ret ret;
  do {
    uint8_t buffer[1 << 16];
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    ret = lzma_code(&stream, LZMA_RUN);
    // Only the filled part of the buffer is kept: its end is the buffer size less what avail_out
    // says is still free.
    out.insert(out.end(), buffer, buffer + sizeof buffer - stream.avail_out);
  } while (ret == LZMA_OK && (stream.avail_in > 0 || stream.avail_out == 0));
  EXPECT_EQ(ret, LZMA_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u) << "the end marker must be the stream's last bytes";
  lzma_end(&stream);
  return out;
}

// Blocks of 4096 bytes alternate, text first: bytes 0 to 4095 repeat "kiln ", 4096 to 8191 are
// noise. The seed therefore changes nothing in a pattern of 4096 bytes or fewer.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  // Runs of text-like bytes mixed with noise, so the encoder uses matches
  // and literals alike.
  for (size_t i = 0; i < size; ++i) {
    bytes[i] =
        (i / 4096) % 2 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>("kiln "[i % 5]);
  }
  return bytes;
}

TEST(BuilderLzmaStream, RoundTripsThroughTheRawDecoder) {
  // The empty input must still give a head and an end marker, and 3 MiB is more than the 1 MiB
  // dictionary holds.
  for (size_t size : {size_t{0}, size_t{1}, size_t{1000}, size_t{3} << 20}) {
    const std::vector<uint8_t> decoded = Pattern(size, static_cast<uint32_t>(size));
    const std::vector<uint8_t> stream = CompressStream(decoded);
    ASSERT_GE(stream.size(), kLzmaHeadSize);
    // The first byte packs the three settings as (pb * 5 + lp) * 9 + lc, here 93; the dictionary
    // size follows as four bytes, low byte first.
    EXPECT_EQ(stream[0], 2 * 45 + 0 * 9 + 3);  // pb=2 lp=0 lc=3
    EXPECT_EQ(U32(stream, 1), 1u << 20);
    EXPECT_EQ(DecodeStream(stream.data(), stream.size()), decoded) << size;
  }
}

// Progress is told after each MiB read and once at the end, with the
// bytes written so far; telling it changes nothing in the stream.
TEST(BuilderLzmaStream, TellsItsProgress) {
  // 3.5 MiB gives four calls: after 1, 2 and 3 MiB, then at the end with the full input and output
  // sizes.
  const std::vector<uint8_t> decoded = Pattern((size_t{7} << 20) / 2, 3);
  std::vector<std::pair<uint64_t, uint64_t>> told;
  const std::vector<uint8_t> stream =
      CompressStream(decoded, 1u << 20, [&](uint64_t in, uint64_t out) {
        told.push_back({in, out});
      });
  EXPECT_EQ(stream, CompressStream(decoded));
  ASSERT_EQ(told.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(told[i].first, (i + 1) << 20);
  EXPECT_EQ(told.back(), std::make_pair(uint64_t{decoded.size()}, uint64_t{stream.size()}));
  // Equal neighbours are allowed, since the encoder may take input in without putting bytes out
  // yet.
  for (size_t i = 1; i < told.size(); ++i) EXPECT_GE(told[i].second, told[i - 1].second);
}

TEST(BuilderLzmaStream, HonoursTheDictionarySize) {
  const std::vector<uint8_t> decoded = Pattern(100000, 7);
  const std::vector<uint8_t> stream = CompressStream(decoded, 65536);
  EXPECT_EQ(U32(stream, 1), 65536u);
  EXPECT_EQ(DecodeStream(stream.data(), stream.size()), decoded);
  // liblzma's smallest dictionary is 4096 bytes, so 4095 is the nearest size that must be refused.
  EXPECT_THROW(CompressStream(decoded, 4095), std::runtime_error);
}

TEST(BuilderDataBlock, FramesRecordsWithLengthWords) {
  // The script image comes first and is framed like a record; an empty record still takes its
  // length word of four zero bytes.
  const std::vector<uint8_t> framed = FrameRecords({1, 2, 3}, std::vector<Record>{{}, {9}});
  const std::vector<uint8_t> expected = {3, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 1, 0, 0, 0, 9};
  EXPECT_EQ(framed, expected);
  const std::vector<std::vector<uint8_t>> records = {{1, 2}, {}, std::vector<uint8_t>(300)};
  // Positions count from the first record's length word, leaving out the script image. Record 1
  // starts at 4 + 2 = 6, and record 2 at 6 + 4 + 0 = 10 because the empty one still takes four
  // bytes. The index one past the last is refused.
  EXPECT_EQ(RecordPosition(records, 0), 0u);
  EXPECT_EQ(RecordPosition(records, 1), 6u);
  EXPECT_EQ(RecordPosition(records, 2), 10u);
  EXPECT_THROW(RecordPosition(records, 3), std::out_of_range);
}

TEST(BuilderDataBlock, HeaderDescribesTheBlock) {
  // The last set shows that DBF_FORCE_CRC does not bring the CRC field back when DBF_NO_CRC is
  // set.
  const uint32_t kFlagSets[] = {0u, DBF_SILENT | DBF_UNINSTALLER, DBF_NO_CRC,
                                DBF_NO_CRC | DBF_FORCE_CRC};
  for (uint32_t flags : kFlagSets) {
    DataBlockInput input;
    input.flags = flags;
    input.scriptImage = Pattern(700, 1);
    input.records = {Pattern(5000, 2), {}, {42}};
    const std::vector<uint8_t> block = WriteDataBlock(input);
    const bool withCrc = (flags & DBF_NO_CRC) == 0;
    ASSERT_GT(block.size(), sizeof(DataBlockHeader));
    EXPECT_EQ(U32(block, 0), flags);
    EXPECT_EQ(memcmp(&block[4], "Qeb ", 4), 0);
    EXPECT_EQ(memcmp(&block[8], "K4R RuviRovu", 12), 0);
    // Offset 20 holds the script image's size before compression, offset 24 the size of the whole
    // block with header and CRC field.
    EXPECT_EQ(U32(block, 20), 700u);
    EXPECT_EQ(U32(block, 24), block.size());
    const size_t streamEnd = block.size() - (withCrc ? 4 : 0);
    if (withCrc) {
      EXPECT_EQ(U32(block, streamEnd), 0u);  // reserved for AttachToStub
    }
    EXPECT_EQ(DecodeStream(&block[28], streamEnd - 28),
              FrameRecords(input.scriptImage, input.records));
  }
  DataBlockInput bad;
  // A flag bit that WriteDataBlock does not accept must throw instead of reaching the header.
  bad.flags = 16;
  EXPECT_THROW(WriteDataBlock(bad), std::invalid_argument);
}

TEST(BuilderDataBlock, AttachPadsTheStubAndStoresTheFileCrc) {
  DataBlockInput input;
  input.scriptImage = Pattern(400, 3);
  input.records = {Pattern(2000, 4)};
  const std::vector<uint8_t> block = WriteDataBlock(input);
  // The sizes lie on both sides of the 512-byte steps: 511 and 512 both put the block at 512,
  // while 513 moves it to 1024.
  for (size_t stubSize : {1, 511, 512, 513, 1000, 1024}) {
    const std::vector<uint8_t> stub = Pattern(stubSize, 9);
    const std::vector<uint8_t> file = AttachToStub(stub, block);
    const size_t offset = (stubSize + 511) / 512 * 512;
    ASSERT_EQ(file.size(), offset + block.size()) << stubSize;
    EXPECT_TRUE(std::equal(stub.begin(), stub.end(), file.begin()));
    EXPECT_TRUE(std::all_of(file.begin() + stubSize, file.begin() + offset,
                            [](uint8_t b) { return b == 0; }));
    // The block's last four bytes are left out because attaching replaces them with the CRC, which
    // covers the stub, the padding and the block up to that field.
    EXPECT_TRUE(std::equal(block.begin(), block.end() - 4, file.begin() + offset));
    EXPECT_EQ(U32(file, file.size() - 4), ReferenceCrc32(file.data(), file.size() - 4)) << stubSize;
  }
  EXPECT_THROW(AttachToStub({}, block), std::invalid_argument);
  EXPECT_THROW(AttachToStub({1}, {1, 2, 3}), std::invalid_argument);
  // Cutting one byte leaves the block size in the header one too large, which must be noticed
  // before a CRC is written over stream bytes.
  std::vector<uint8_t> cut(block.begin(), block.end() - 1);
  EXPECT_THROW(AttachToStub({1}, cut), std::invalid_argument);
}

TEST(BuilderDataBlock, NoCrcBlockIsAppendedUnchanged) {
  DataBlockInput input;
  input.flags = DBF_NO_CRC;
  input.scriptImage = Pattern(300, 5);
  const std::vector<uint8_t> block = WriteDataBlock(input);
  const std::vector<uint8_t> file = BuildInstaller(std::vector<uint8_t>(600, 0x4D), input);
  ASSERT_EQ(file.size(), 1024 + block.size());
  // Here the whole block is compared: without a CRC field its last four bytes belong to the stream
  // and must not be overwritten. The 600-byte stub is padded to 1024.
  EXPECT_TRUE(std::equal(block.begin(), block.end(), file.begin() + 1024));
}

// The installer compressed straight behind the stub is the block made on
// its own and attached: records that span the compressor's steps, empty
// ones, and the stored CRC alike.
TEST(BuilderDataBlock, InstallerIsTheAttachedBlock) {
  DataBlockInput input;
  input.scriptImage = Pattern(300, 7);
  input.records = {Pattern(1500000, 8), {}, Pattern(700000, 9), {1, 2, 3}};
  const std::vector<uint8_t> stub(700, 0x4D);
  const std::vector<uint8_t> file = BuildInstaller(stub, input);
  EXPECT_EQ(file, AttachToStub(stub, WriteDataBlock(input)));
  EXPECT_EQ(U32(file, file.size() - 4), ReferenceCrc32(file.data(), file.size() - 4));
  // The stream starts after the padded stub (700 becomes 1024) and the 28-byte header, and stops
  // before the 4-byte CRC.
  EXPECT_EQ(DecodeStream(file.data() + 1024 + 28, file.size() - 1024 - 28 - 4),
            FrameRecords(input.scriptImage, input.records));
}

TEST(BuilderDataBlock, StandaloneCrcCoversTheBlockOnly) {
  DataBlockInput input;
  input.scriptImage = Pattern(300, 6);
  std::vector<uint8_t> block = WriteDataBlock(input);
  // With no stub in front, the CRC starts at the block's own first byte.
  FillStandaloneCrc(block);
  EXPECT_EQ(U32(block, block.size() - 4), ReferenceCrc32(block.data(), block.size() - 4));
  // 0xCBF43926 is the standard CRC-32 check value for these nine digits, so Crc32 is also held to
  // a known number.
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
}

// Inspect's verdict is the runtime's: an image the listing can read but
// the stub would refuse (a group never closed) is damaged.
TEST(BuilderInspect, RefusesWhatTheRuntimeRefuses) {
  for (bool balanced : {true, false}) {
    ScriptBuilder script;
    script.AddSection(SectionSpec{"group", 0, 0, SF_GROUP_START, -1, 0, 0});
    if (balanced) script.AddSection(SectionSpec{"", 0, 0, SF_GROUP_END, -1, 0, 0});
    DataBlockInput input;
    // Without a CRC field there is no unfilled checksum in the block, so the verdict turns on the
    // script image.
    input.flags = DBF_NO_CRC;
    input.scriptImage = script.Build();
    std::ostringstream report;
    EXPECT_EQ(Inspect(WriteDataBlock(input), report), balanced) << report.str();
    EXPECT_EQ(
        report.str().find("DAMAGED: the runtime refuses this script image") != std::string::npos,
        !balanced)
        << report.str();
  }
}

TEST(BuilderUninstaller, PatchRecordNeverHasALengthWithZeroLowByte) {
  // The length 256 is 0x100, whose low byte is zero and would end the walk early, so PatchRecord
  // has to split this patch. Its last byte differs to show that the second piece lands in the
  // right place.
  std::vector<uint8_t> big(256, 0xAB);
  big[255] = 0xCD;
  const std::vector<uint8_t> record = PatchRecord({{16, {1, 2}}, {100, big}});
  // Walk the list as the writer does: stop at the first zero low byte.
  std::vector<uint8_t> stub(1024, 0);
  size_t at = 0;
  int entries = 0;
  // Each entry is a length word, an offset word and the bytes; a zero length word ends the list.
  while (record[at] != 0) {
    const uint32_t length = U32(record, at);
    const uint32_t offset = U32(record, at + 4);
    memcpy(&stub[offset], &record[at + 8], length);
    at += 8 + length;
    ++entries;
  }
  // One entry for the two-byte patch and two for the split one; the four bytes beyond `at` are the
  // closing zero word.
  EXPECT_EQ(entries, 3);
  EXPECT_EQ(at + 4, record.size());
  EXPECT_EQ(stub[16], 1);
  EXPECT_EQ(stub[17], 2);
  EXPECT_EQ(stub[100], 0xAB);
  EXPECT_EQ(stub[354], 0xAB);
  // The 256-byte patch starts at 100, so its last byte belongs at 100 + 255 = 355.
  EXPECT_EQ(stub[355], 0xCD);
  // PatchedStub pads 1000 bytes to 1024 before patching, which is why it equals the 1024-byte
  // buffer. The patch in the next check would end at 1025, beyond the 10-byte stub even when
  // padded.
  EXPECT_EQ(PatchedStub(std::vector<uint8_t>(1000, 0), {{16, {1, 2}}, {100, big}}), stub);
  EXPECT_THROW(PatchedStub(std::vector<uint8_t>(10), {{1023, {1, 2}}}), std::invalid_argument);
}

TEST(BuilderUninstaller, RecordCrcCoversThePatchedStub) {
  const std::vector<uint8_t> stub = Pattern(700, 8);
  // Both bytes differ from what Pattern puts at 64 and 65, a space and a "k", so a CRC taken over
  // the unpatched stub would not match.
  const std::vector<StubPatch> patches = {{64, {0x55, 0x66}}};
  DataBlockInput uninstaller;
  uninstaller.flags = DBF_UNINSTALLER;
  uninstaller.scriptImage = Pattern(500, 10);
  const std::vector<uint8_t> record = UninstallerRecord(stub, patches, uninstaller);
  std::vector<uint8_t> written = PatchedStub(stub, patches);
  ASSERT_EQ(written.size(), 1024u);
  // The CRC is checked over the patched, padded stub followed by the record, so the record's last
  // four bytes depend on bytes outside it.
  written.insert(written.end(), record.begin(), record.end());
  EXPECT_EQ(U32(written, written.size() - 4), ReferenceCrc32(written.data(), written.size() - 4));
}

}  // namespace
}  // namespace kiln::builder
