// The native baselines of an installer's extraction, on the installer
// whose path KILN_BENCH_INSTALLER gives (bench/extract.sh makes one):
//
//   DecodeInstaller  its LZMA stream decoded from memory by the runtime's
//                    stream decoder in the record reader's 16 KB input
//                    pieces, the output left in the dictionary: the
//                    decoder alone
//   ExtractInstaller the stream's records extracted natively through the
//                    runtime's record reader, as a silent install extracts
//                    them: decoded bytes appended to a cache file, then
//                    copied from it in 16 KB pieces into one new file per
//                    record; what the stub's data path costs without wine
//   ReadInstaller    the file read in the integrity check's 32 KB pieces
//   VerifyInstaller  the integrity check itself (ScanDataBlock) on the
//                    file, the same reads with the header search and CRC
//
// The last two read from the page cache (/0) or, with the file's cached
// pages dropped before each run, from the disk (/1), as the first start of
// a downloaded installer may.
//
// Built twice, like decoder_bench: installer_bench with the decoder as the
// host builds it, installer_bench_size_opt with it as the stub builds it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builder/block_reader.h"
#include "datablock/datablock_io.h"
#include "datablock/header_scan.h"
#include "datablock/record_reader.h"
#include "datablock/stream_decoder.h"
#include "format/datablock_format.h"

namespace {

std::string InstallerPath() {
  const char* path = getenv("KILN_BENCH_INSTALLER");
  return path != nullptr ? path : "";
}

// The stream of the installer's data block: from its head to before the CRC.
bool StreamOf(const std::vector<uint8_t>& file, size_t& start, size_t& end) {
  size_t offset;
  if (!kiln::builder::FindDataBlock(file, offset)) return false;
  const uint32_t flags = kiln::LoadLittle32(file.data() + offset);
  const uint32_t blockSize = kiln::LoadLittle32(file.data() + offset + 24);
  start = offset + sizeof(kiln::DataBlockHeader);
  end = offset + blockSize - ((flags & kiln::DBF_NO_CRC) ? 0 : kiln::kCrcSize);
  return end > start && end <= file.size();
}

void BM_DecodeInstaller(benchmark::State& state) {
  std::ifstream in(InstallerPath(), std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  size_t start, end;
  if (!StreamOf(file, start, end))
    return state.SkipWithError("no installer (KILN_BENCH_INSTALLER)");
  int64_t produced = 0;
  for (auto _ : state) {
    kiln::ResetDecoder();
    produced = 0;
    for (size_t at = start; at < end && !kiln::Decoder.ended;) {
      const size_t piece = std::min<size_t>(end - at, kiln::kInputBufferSize);
      kiln::Decoder.nextIn = file.data() + at;
      kiln::Decoder.availIn = uint32_t(piece);
      do {  // the piece to its end, as the record reader decodes it
        if (kiln::DecodeStep() < 0) return state.SkipWithError("decode");
        produced += kiln::Decoder.outputSize;
      } while (kiln::Decoder.availIn != 0 && kiln::Decoder.outputSize != 0);
      at += piece;
    }
    if (!kiln::Decoder.ended) return state.SkipWithError("unended stream");
  }
  kiln::ResetDecoder();
  state.counters["decoded_bytes"] = double(produced);
  state.SetBytesProcessed(int64_t(state.iterations()) * produced);
}

// BlockIo's reads of the executable over a file descriptor; the check
// uses nothing else.
bool ReadOwn(void* context, void* buffer, uint32_t count) {
  return read(*static_cast<int*>(context), buffer, count) == ssize_t(count);
}
bool SeekOwn(void* context, uint32_t offset) {
  return lseek(*static_cast<int*>(context), off_t(offset), SEEK_SET) == off_t(offset);
}
void Progress(void*, kiln::ProgressEvent) {}

// Opens the installer, with its pages out of the page cache when the
// benchmark's argument asks for a cold read; -1 when there is none.
int OpenInstaller(benchmark::State& state) {
  state.PauseTiming();
  const int fd = open(InstallerPath().c_str(), O_RDONLY);
  if (fd >= 0 && state.range(0) != 0) {
    fdatasync(fd);  // dirty pages would stay
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  }
  state.ResumeTiming();
  return fd;
}

// The record reader's files: the installer, a cache file and the record
// being written, each a file descriptor.
struct ExtractFiles {
  int own = -1;
  int cache = -1;
};

bool ReadExtractOwn(void* context, void* buffer, uint32_t count) {
  return read(static_cast<ExtractFiles*>(context)->own, buffer, count) == ssize_t(count);
}
bool SeekExtractOwn(void* context, uint32_t offset) {
  const int fd = static_cast<ExtractFiles*>(context)->own;
  return lseek(fd, off_t(offset), SEEK_SET) == off_t(offset);
}
bool SeekCache(void* context, uint32_t offset) {
  const int fd = static_cast<ExtractFiles*>(context)->cache;
  return lseek(fd, off_t(offset), SEEK_SET) == off_t(offset);
}
bool WriteCache(void* context, const void* bytes, uint32_t count) {
  return write(static_cast<ExtractFiles*>(context)->cache, bytes, count) == ssize_t(count);
}
int32_t ReadCache(void* context, void* buffer, uint32_t count) {
  return int32_t(read(static_cast<ExtractFiles*>(context)->cache, buffer, count));
}
bool WriteDestination(void*, void* destination, const void* bytes, uint32_t count) {
  return write(*static_cast<int*>(destination), bytes, count) == ssize_t(count);
}

void BM_ExtractInstaller(benchmark::State& state) {
  std::ifstream in(InstallerPath(), std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  size_t start, end;
  if (!StreamOf(file, start, end))
    return state.SkipWithError("no installer (KILN_BENCH_INSTALLER)");
  // Beside the installer, so the files land on the file system the
  // installs under wine write to.
  const std::filesystem::path folder = InstallerPath() + ".extract";
  int64_t extracted = 0;
  int64_t records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    state.ResumeTiming();
    ExtractFiles files;
    files.own = open(InstallerPath().c_str(), O_RDONLY);
    files.cache = open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (files.own < 0 || files.cache < 0) return state.SkipWithError("open");
    kiln::BlockIo = {};
    kiln::BlockIo.context = &files;
    kiln::BlockIo.readOwn = ReadExtractOwn;
    kiln::BlockIo.seekOwn = SeekExtractOwn;
    kiln::BlockIo.seekCache = SeekCache;
    kiln::BlockIo.writeCache = WriteCache;
    kiln::BlockIo.readCache = ReadCache;
    kiln::BlockIo.writeDestination = WriteDestination;
    kiln::BlockIo.progress = Progress;
    kiln::ResetDecoder();
    kiln::StreamPos = 0;
    kiln::DecodedEnd = 0;
    kiln::InputPos = int32_t(start);
    kiln::InputEnd = int32_t(end);
    kiln::RecordBase = 0;
    extracted = 0;
    records = 0;
    // Record after record until the stream has none left: the script
    // image first, then the data records in the order the builder wrote
    // them.
    while (kiln::StreamPos < kiln::DecodedEnd || !kiln::Decoder.ended) {
      const std::string name = (folder / std::to_string(records)).string();
      int target = open(name.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      if (target < 0) return state.SkipWithError("open a target");
      const int32_t length = kiln::ReadRecord(-1, &target, nullptr, 0);
      close(target);
      if (length < 0) {
        // Only the end of the stream may stop it: past the last record
        // the reader finds no more bytes.
        if (kiln::Decoder.ended && kiln::StreamPos == kiln::DecodedEnd) break;
        return state.SkipWithError("a record could not be read");
      }
      extracted += length;
      ++records;
    }
    close(files.cache);
    close(files.own);
    // Every decoded byte was a length word or a record's contents.
    if (kiln::DecodedEnd != 4 * records + extracted)
      return state.SkipWithError("the records do not add up to the stream");
  }
  kiln::ResetDecoder();
  std::filesystem::remove_all(folder);
  state.counters["records"] = double(records);
  state.SetBytesProcessed(int64_t(state.iterations()) * extracted);
}

void BM_ReadInstaller(benchmark::State& state) {
  static uint8_t buffer[kiln::kCheckChunkSize];
  int64_t size = 0;
  for (auto _ : state) {
    const int fd = OpenInstaller(state);
    if (fd < 0) return state.SkipWithError("no installer (KILN_BENCH_INSTALLER)");
    ssize_t n;
    size = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) size += n;
    close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_VerifyInstaller(benchmark::State& state) {
  struct stat info;
  if (stat(InstallerPath().c_str(), &info) != 0)
    return state.SkipWithError("no installer (KILN_BENCH_INSTALLER)");
  for (auto _ : state) {
    int fd = OpenInstaller(state);
    kiln::BlockIo = {};
    kiln::BlockIo.context = &fd;
    kiln::BlockIo.readOwn = ReadOwn;
    kiln::BlockIo.seekOwn = SeekOwn;
    kiln::BlockIo.progress = Progress;
    kiln::ScanResult result;
    const bool intact = kiln::ScanDataBlock(uint32_t(info.st_size), 0, &result);
    close(fd);
    if (!intact || !result.crcChecked) return state.SkipWithError("the check failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(info.st_size));
}

BENCHMARK(BM_DecodeInstaller)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractInstaller)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadInstaller)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VerifyInstaller)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
