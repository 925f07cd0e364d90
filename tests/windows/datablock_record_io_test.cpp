// The Win32 side of the record reader: records read from a real cache file
// into real destination files, and the executable's read and seek calls.
// Decoding itself is covered natively and by the end-to-end installers.
#include <gtest/gtest.h>

#include <windows.h>
#include <stdint.h>

#include <vector>

#include "datablock/locate.h"
#include "datablock/record_reader.h"
#include "datablock/stream_decoder.h"
#include "script/script_image.h"
#include "tests/native/test_bytes.h"

namespace kiln {
namespace {

using Bytes = std::vector<uint8_t>;
using test::RandomBytes;

// A new file in the temporary directory that vanishes when closed.
HANDLE TemporaryFile(DWORD access = GENERIC_READ | GENERIC_WRITE) {
  char dir[MAX_PATH], name[MAX_PATH];
  // With 0 as its number argument GetTempFileNameA picks an unused name and creates the file, so
  // the open below uses CREATE_ALWAYS; CREATE_NEW would fail.
  if (!GetTempPathA(MAX_PATH, dir) || !GetTempFileNameA(dir, "kdb", 0, name)) {
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                     FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

void WriteBytes(HANDLE file, const Bytes& bytes) {
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr));
  ASSERT_EQ(written, bytes.size());
}

// Rewinds first, because writing leaves the file pointer at the end of the data, and leaves the
// pointer at the end again. The vector is cut to the bytes really read, so a short read shows up
// as a mismatch.
Bytes FileContents(HANDLE file) {
  Bytes bytes(GetFileSize(file, nullptr));
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  DWORD read = 0;
  if (!bytes.empty()) ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr);
  bytes.resize(read);
  return bytes;
}

// A cache that already holds the whole decoded stream: the image record,
// then the data records.
class Win32RecordTest : public ::testing::Test {
 protected:
  // The empty record in the middle checks a length of zero. With its 4-byte length before each
  // record the positions are 0, 30004 and 30008.
  std::vector<Bytes> records = {RandomBytes(30000, 1), Bytes(), RandomBytes(70000, 2)};
  std::vector<int32_t> positions;

  void SetUp() override {
    Bytes stream;
    auto append = [&stream](const Bytes& record) {
      uint32_t length = uint32_t(record.size());
      // The length goes in low byte first: 300 is 0x12C, stored as 2C 01 00 00.
      for (int i = 0; i < 4; ++i) stream.push_back(uint8_t(length >> (8 * i)));
      stream.insert(stream.end(), record.begin(), record.end());
    };
    append(RandomBytes(300, 3));
    // Taken after the image record, so it is 304 here. Positions are relative to it, while
    // StreamPos and DecodedEnd count from the start of the stream.
    RecordBase = int32_t(stream.size());
    for (const Bytes& record : records) {
      positions.push_back(int32_t(stream.size()) - RecordBase);
      append(record);
    }
    CacheFile = TemporaryFile();
    ASSERT_NE(CacheFile, INVALID_HANDLE_VALUE);
    WriteBytes(CacheFile, stream);
    OwnFile = TemporaryFile();
    ASSERT_NE(OwnFile, INVALID_HANDLE_VALUE);
    WriteBytes(OwnFile, RandomBytes(64, 4));

    UseWin32DataBlockIo();
    ResetDecoder();
    // Marks the whole cache as decoded, so records are read back from CacheFile without running
    // the decoder.
    DecodedEnd = int32_t(stream.size());
    StreamPos = RecordBase;
    InputPos = InputEnd = 64;  // nothing more to decode
  }

  void TearDown() override {
    CloseHandle(CacheFile);
    CloseHandle(OwnFile);
    CacheFile = OwnFile = nullptr;
    StreamPos = DecodedEnd = InputPos = InputEnd = RecordBase = 0;
  }
};

TEST_F(Win32RecordTest, CopiesRecordsIntoFilesInAnyOrder) {
  // The order goes backwards and repeats a record, so each read has to find its place from the
  // position given, not from where the last one stopped.
  for (size_t index : {2, 0, 1, 2}) {
    HANDLE target = TemporaryFile();
    ASSERT_NE(target, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadRecord(positions[index], target, nullptr, 0), int32_t(records[index].size()));
    EXPECT_EQ(FileContents(target), records[index]) << index;
    // The read ends just behind the record: for the first one, 304 + 0 + 4 + 30000 = 30308.
    EXPECT_EQ(StreamPos, RecordBase + positions[index] + 4 + int32_t(records[index].size()));
    CloseHandle(target);
  }
}

TEST_F(Win32RecordTest, BufferModeReadsFromTheCache) {
  Bytes buffer(1000, 0);
  // The record holds 70000 bytes but the buffer takes 1000, so the result is what was stored and
  // StreamPos stops after those bytes.
  ASSERT_EQ(ReadRecord(positions[2], nullptr, buffer.data(), 1000), 1000);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), records[2].begin()));
  EXPECT_EQ(StreamPos, RecordBase + positions[2] + 4 + 1000);
}

TEST_F(Win32RecordTest, DestinationThatRefusesWritesIsAWriteError) {
  HANDLE readOnly = TemporaryFile(GENERIC_READ);
  ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
  // The record must not be empty here, or there would be nothing to write and no write to fail.
  EXPECT_EQ(ReadRecord(positions[0], readOnly, nullptr, 0), DECODE_WRITE_ERROR);
  CloseHandle(readOnly);
}

TEST_F(Win32RecordTest, ExecutableThatCannotBeReadIsAReadError) {
  // More compressed input is due, but the executable ends first.
  InputEnd = 64 + 100;
  // The last record starts at 30008 and takes 4 + 70000 bytes, so this position is the end of the
  // cache. Even the length word would have to be decoded, and OwnFile has only 64 bytes.
  EXPECT_EQ(ReadRecord(positions[2] + 70004, nullptr, nullptr, 0), DECODE_READ_ERROR);
  // Or the executable is not open at all.
  CloseHandle(OwnFile);
  // Cleared so that TearDown does not close the same handle twice.
  OwnFile = nullptr;
  InputPos = 64;
  EXPECT_EQ(ReadRecord(positions[2] + 70004, nullptr, nullptr, 0), DECODE_READ_ERROR);
}

TEST_F(Win32RecordTest, StreamWithNothingLeftToDecodeIsADataError) {
  Bytes buffer(10);
  // The same position as in the read-error test, but InputPos equals InputEnd, so no read is due
  // and the stream itself is at fault.
  EXPECT_EQ(ReadRecord(positions[2] + 70004, nullptr, buffer.data(), 10), DECODE_DATA_ERROR);
}

TEST_F(Win32RecordTest, OwnFileReadsAndSeeks) {
  Bytes own = FileContents(OwnFile);
  EXPECT_EQ(SeekOwnFile(10), 10u);
  uint8_t three[3];
  ASSERT_TRUE(ReadOwnFile(three, 3));
  EXPECT_TRUE(std::equal(three, three + 3, own.begin() + 10));
  EXPECT_EQ(SeekOwnFile(62), 62u);
  // From offset 62 only two of the file's 64 bytes remain, one fewer than asked for. The zero-byte
  // read after it succeeds even at the end.
  EXPECT_FALSE(ReadOwnFile(three, 3)) << "a short read is a failure";
  EXPECT_TRUE(ReadOwnFile(three, 0));
}

}  // namespace
}  // namespace kiln
