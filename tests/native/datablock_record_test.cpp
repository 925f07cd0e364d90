// Records read from a compressed stream through the cache: order, copy and
// buffer modes, the error results, and the bounds of 32-bit positions.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "builder/data_block.h"
#include "builder/lzma_stream.h"
#include "datablock/datablock_io.h"
#include "datablock/record_reader.h"
#include "datablock/stream_decoder.h"
#include "script/script_image.h"
#include "tests/native/datablock_memory_io.h"
#include "tests/native/test_bytes.h"

namespace kiln {
namespace {

using Bytes = std::vector<uint8_t>;
using test::RandomBytes;

Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// The executable: 1000 bytes of stub, the compressed stream, then 4 bytes
// that stand for the CRC and must never be decoded.
constexpr int32_t kStreamOffset = 1000;

class RecordTest : public ::testing::Test {
 protected:
  test_io::MemoryIo io;
  Bytes image = RandomBytes(700, 1);
  std::vector<Bytes> records = {
      RandomBytes(10, 2),
      Bytes(),                 // empty
      RandomBytes(100000, 3),  // several input and output pieces
      Bytes(40000, 'z'),       // decodes from very little input
      RandomBytes(1, 4),
  };

  // Loads `decoded` as the whole stream, compressed, and resets the reader.
  void LoadDecoded(const Bytes& decoded) { LoadCompressed(builder::CompressStream(decoded)); }

  void LoadCompressed(const Bytes& stream) {
    io.own = RandomBytes(kStreamOffset, 9);
    io.own.insert(io.own.end(), stream.begin(), stream.end());
    Bytes crc = {0xDE, 0xAD, 0xBE, 0xEF};
    io.own.insert(io.own.end(), crc.begin(), crc.end());
    io.cache.clear();
    io.cachePos = 0;
    io.Install();
    ResetDecoder();
    StreamPos = 0;
    DecodedEnd = 0;
    InputPos = kStreamOffset;
    InputEnd = kStreamOffset + int32_t(stream.size());
    RecordBase = 0;
  }

  // The installer's own stream: reads the image, then sets RecordBase as
  // LocateDataBlock does.
  void LoadInstaller() {
    LoadDecoded(builder::FrameRecords(image, records));
    Bytes got(image.size());
    ASSERT_EQ(ReadWholeRecord(-1, got.data(), int32_t(got.size())), int32_t(image.size()));
    ASSERT_EQ(got, image);
    RecordBase = StreamPos;
    ASSERT_EQ(RecordBase, int32_t(4 + image.size()));
  }

  int32_t Position(size_t index) { return int32_t(builder::RecordPosition(records, index)); }

  // Copy mode into a fresh destination; the result and the bytes.
  int32_t Copy(int32_t position, Bytes* out) {
    out->clear();
    return ReadRecord(position, out, nullptr, 0);
  }
};

TEST_F(RecordTest, RecordsInAnyOrderGiveTheirBytes) {
  LoadInstaller();
  const size_t order[] = {2, 0, 4, 3, 1, 2, 0};
  for (size_t index : order) {
    Bytes out;
    ASSERT_EQ(Copy(Position(index), &out), int32_t(records[index].size())) << index;
    EXPECT_EQ(out, records[index]) << index;
    EXPECT_EQ(StreamPos, RecordBase + Position(index) + 4 + int32_t(records[index].size()));
  }
  // Fixed piece sizes throughout.
  EXPECT_LE(io.largestOwnRead, kInputBufferSize);
  EXPECT_LE(io.largestCacheWrite, Decoder.lzma.dicBufSize);
  EXPECT_LE(io.largestDestinationWrite, kInputBufferSize);
}

TEST_F(RecordTest, NegativePositionReadsOnFromStreamPos) {
  LoadInstaller();
  for (size_t index = 0; index < records.size(); ++index) {
    Bytes out;
    ASSERT_EQ(Copy(-1, &out), int32_t(records[index].size()));
    EXPECT_EQ(out, records[index]);
  }
}

TEST_F(RecordTest, BufferMode) {
  LoadInstaller();
  Bytes buffer(200000, 0xCC);
  // A record that fits: its bytes, and nothing written past them.
  ASSERT_EQ(ReadRecord(Position(2), nullptr, buffer.data(), int32_t(buffer.size())), 100000);
  EXPECT_TRUE(std::equal(records[2].begin(), records[2].end(), buffer.begin()));
  EXPECT_EQ(buffer[100000], 0xCC);

  // A longer record is cut to the buffer, and StreamPos stays inside it.
  std::fill(buffer.begin(), buffer.end(), 0xCC);
  ASSERT_EQ(ReadRecord(Position(2), nullptr, buffer.data(), 5000), 5000);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 5000, records[2].begin()));
  EXPECT_EQ(buffer[5000], 0xCC);
  EXPECT_EQ(StreamPos, RecordBase + Position(2) + 4 + 5000);

  EXPECT_EQ(ReadRecord(Position(1), nullptr, buffer.data(), 10), 0);
  EXPECT_EQ(ReadRecord(Position(0), nullptr, buffer.data(), 0), 0);
}

TEST_F(RecordTest, EmptyRecordCopiesNothing) {
  LoadInstaller();
  io.ResetCounts();
  Bytes out;
  EXPECT_EQ(Copy(Position(1), &out), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(io.destinationWrites, 0);
}

TEST_F(RecordTest, WholeRecordMustFit) {
  LoadDecoded(builder::FrameRecords(image, records));
  Bytes got(image.size() - 1);
  EXPECT_EQ(ReadWholeRecord(-1, got.data(), int32_t(got.size())), DECODE_DATA_ERROR);
  // Shorter than the buffer is fine: the length says how much came.
  LoadDecoded(builder::FrameRecords(image, records));
  got.resize(image.size() + 10);
  EXPECT_EQ(ReadWholeRecord(-1, got.data(), int32_t(got.size())), int32_t(image.size()));
  EXPECT_EQ(StreamPos, int32_t(4 + image.size()));
}

TEST_F(RecordTest, CoveredNeedDoesNoIo) {
  LoadInstaller();
  Bytes out;
  ASSERT_GE(Copy(Position(3), &out), 0);
  ASSERT_GE(DecodedEnd, RecordBase + Position(3) + 4 + 40000);
  StreamPos = RecordBase;
  io.cachePos = 12345;  // wherever it stands, it stays
  io.ResetCounts();
  EXPECT_EQ(EnsureDecoded(100), 0);
  EXPECT_EQ(io.ownReads + io.ownSeeks + io.cacheReads + io.cacheWrites + io.cacheSeeks, 0);
  EXPECT_EQ(io.cachePos, 12345u);
  EXPECT_EQ(io.events, (std::vector<ProgressEvent>{PROGRESS_DECODE_BEGIN, PROGRESS_DONE}));
}

TEST_F(RecordTest, DecodingReportsProgressAndEndsWithDone) {
  LoadInstaller();
  io.ResetCounts();
  Bytes out;
  const int32_t before = DecodedEnd;
  const int32_t target = RecordBase + Position(2) + 4 + 100000;
  ASSERT_LT(before, target);
  ASSERT_EQ(Copy(Position(2), &out), 100000);
  ASSERT_GE(io.events.size(), 3u);
  EXPECT_EQ(io.events.front(), PROGRESS_DECODE_BEGIN);
  EXPECT_EQ(io.events.back(), PROGRESS_DONE);
  // The decoding call's total is what it had to add; its progress starts
  // at 0 and only grows.
  EXPECT_EQ(ProgressTotal, target - before);
  ASSERT_GT(io.progressDone.size(), 1u);
  EXPECT_EQ(io.progressDone.front(), 0);
  EXPECT_TRUE(std::is_sorted(io.progressDone.begin(), io.progressDone.end()));
  EXPECT_GE(DecodedEnd - before, ProgressTotal);
}

TEST_F(RecordTest, PastTheEndOfTheStreamIsADataError) {
  LoadInstaller();
  const int32_t end = Position(4) + 4 + 1;
  Bytes out;
  EXPECT_EQ(Copy(end, &out), DECODE_DATA_ERROR);
  LoadInstaller();
  EXPECT_EQ(Copy(end + 100000, &out), DECODE_DATA_ERROR);
  // The 4-byte stand-in for the CRC was never fed to the decoder.
  EXPECT_EQ(InputPos, InputEnd);
}

TEST_F(RecordTest, StreamThatEndsWithInputLeftIsADataError) {
  Bytes stream = builder::CompressStream(builder::FrameRecords(image, records));
  stream.push_back(0);  // a stray byte after the end marker, inside the block
  LoadCompressed(stream);
  Bytes got(image.size());
  ASSERT_EQ(ReadWholeRecord(-1, got.data(), int32_t(got.size())), int32_t(image.size()));
  RecordBase = StreamPos;
  Bytes out;
  EXPECT_EQ(Copy(Position(4), &out), DECODE_DATA_ERROR);
}

TEST_F(RecordTest, TruncatedOrCorruptStreamIsADataError) {
  Bytes stream = builder::CompressStream(builder::FrameRecords(image, records));
  Bytes cut(stream.begin(), stream.begin() + long(stream.size() / 2));
  LoadCompressed(cut);
  Bytes got(image.size());
  ASSERT_EQ(ReadWholeRecord(-1, got.data(), int32_t(got.size())), int32_t(image.size()));
  RecordBase = StreamPos;
  Bytes out;
  EXPECT_EQ(Copy(Position(4), &out), DECODE_DATA_ERROR);

  Bytes corrupt = stream;
  corrupt[0] = 225;
  LoadCompressed(corrupt);
  EXPECT_EQ(ReadWholeRecord(-1, got.data(), int32_t(got.size())), DECODE_DATA_ERROR);
}

TEST_F(RecordTest, LengthWordsOf2Pow31AndAboveAreDataErrors) {
  for (uint32_t length : {0x80000000u, 0xFFFFFFFFu}) {
    Bytes decoded = Le32(length);
    decoded.resize(100, 'x');
    LoadDecoded(decoded);
    Bytes out;
    EXPECT_EQ(Copy(-1, &out), DECODE_DATA_ERROR) << length;
    EXPECT_TRUE(out.empty());
    LoadDecoded(decoded);
    EXPECT_EQ(ReadRecord(-1, nullptr, out.data(), 0), DECODE_DATA_ERROR) << length;
  }
}

TEST_F(RecordTest, InputEndBeforeInputPosIsADataError) {
  LoadDecoded(builder::FrameRecords(image, records));
  InputEnd = InputPos - 1;
  Bytes got(image.size());
  EXPECT_EQ(ReadWholeRecord(-1, got.data(), int32_t(got.size())), DECODE_DATA_ERROR);
  EXPECT_EQ(io.ownReads, 0);
}

TEST_F(RecordTest, PositionsBeyond31BitsAreDataErrorsWithoutIo) {
  LoadInstaller();
  io.ResetCounts();
  Bytes out;
  RecordBase = INT32_MAX - 10;
  EXPECT_EQ(Copy(100, &out), DECODE_DATA_ERROR);
  RecordBase = 1000;
  EXPECT_EQ(Copy(INT32_MAX - 500, &out), DECODE_DATA_ERROR);
  StreamPos = INT32_MAX - 2;
  EXPECT_EQ(EnsureDecoded(4), DECODE_DATA_ERROR);
  StreamPos = 0;
  EXPECT_EQ(EnsureDecoded(-1), DECODE_DATA_ERROR);
  EXPECT_EQ(io.ownReads + io.cacheReads + io.cacheWrites, 0);
}

TEST_F(RecordTest, FailuresMapToTheirResults) {
  struct Case {
    const char* what;
    int test_io::MemoryIo::*failAt;
    int32_t expected;
  } cases[] = {
      {"executable read", &test_io::MemoryIo::failOwnReadAt, DECODE_READ_ERROR},
      {"cache write", &test_io::MemoryIo::failCacheWriteAt, DECODE_WRITE_ERROR},
      {"cache read", &test_io::MemoryIo::failCacheReadAt, DECODE_DATA_ERROR},
  };
  for (const Case& c : cases) {
    LoadInstaller();
    io.ResetCounts();
    io.*c.failAt = 1;
    Bytes out;
    EXPECT_EQ(Copy(Position(2), &out), c.expected) << c.what;
    // A decoding error leaves the loading window up: no PROGRESS_DONE after
    // the failed decoding began.
    if (c.expected != DECODE_DATA_ERROR) {
      EXPECT_NE(io.events.back(), PROGRESS_DONE) << c.what;
    }
    io.*c.failAt = 0;
  }

  // A destination that fills up after 20000 bytes.
  LoadInstaller();
  io.destinationCapacity = 20000;
  Bytes out;
  EXPECT_EQ(Copy(Position(2), &out), DECODE_WRITE_ERROR);
  EXPECT_EQ(out.size(), 16384u);
}

}  // namespace
}  // namespace kiln
