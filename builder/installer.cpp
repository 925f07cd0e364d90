#include "builder/installer.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "builder/bytes.h"
#include "format/datablock_format.h"

namespace kiln::builder {

namespace {

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + strerror(errno);
}

// A file written beside its final path and renamed over it when complete;
// dropped, with the temporary file, when anything fails before.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& path)
      : path_(path), temp_(path + ".kiln-tmp-" + std::to_string(getpid())) {
    file_ = fopen(temp_.c_str(), "w+b");
    if (!file_) throw IoError(SystemError("cannot create", temp_));
  }
  ~TemporaryFile() {
    if (file_) fclose(file_);
    if (!committed_) remove(temp_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void Write(const uint8_t* data, size_t size) {
    if (size > 0 && fwrite(data, 1, size, file_) != size) Fail("cannot write");
  }

  void WriteAt(uint64_t offset, const uint8_t* data, size_t size) {
    Seek(offset);
    Write(data, size);
  }

  // FileCrc32 of the first `size` bytes written, read back from the file.
  uint32_t CrcOfFirst(uint64_t size) {
    Seek(0);
    std::vector<uint8_t> buffer(1 << 16), head;
    uint32_t crc = 0;
    for (uint64_t done = 0; done < size;) {
      const size_t step = static_cast<size_t>(std::min<uint64_t>(size - done, buffer.size()));
      if (fread(buffer.data(), 1, step, file_) != step) Fail("cannot read back");
      if (done == 0) head.assign(buffer.begin(), buffer.begin() + step);
      BlankSignedFields(head.data(), head.size(), done, buffer.data(), step);
      crc = ContinueCrc32(crc, buffer.data(), step);
      done += step;
    }
    return crc;
  }

  void Commit(bool executable, const FileSigner& sign) {
    const bool closed = fflush(file_) == 0 && fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) throw IoError(SystemError("cannot write", temp_));
    // Before the mode: a signer may put a file of its own in place.
    if (sign) sign(temp_);
    if (executable && chmod(temp_.c_str(), 0755) != 0) Fail("cannot make executable");
    if (rename(temp_.c_str(), path_.c_str()) != 0)
      throw IoError(SystemError("cannot rename " + temp_ + " to", path_));
    committed_ = true;
  }

 private:
  void Seek(uint64_t offset) {
    if (fflush(file_) != 0 || fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
      Fail("cannot seek in");
  }
  [[noreturn]] void Fail(const char* what) { throw IoError(SystemError(what, temp_)); }

  std::string path_, temp_;
  FILE* file_ = nullptr;
  bool committed_ = false;
};

}  // namespace

void WriteInstallerFile(const std::string& path, const std::vector<uint8_t>& stub,
                        const DataBlockInput& input, bool executable, const FileSigner& sign) {
  const std::vector<uint8_t>& own = input.stub.empty() ? stub : input.stub;
  TemporaryFile file(path);
  const uint64_t start = own.empty() ? 0 : PaddedStubSize(own.size());
  if (!own.empty()) {
    std::vector<uint8_t> padded(own);
    padded.resize(start, 0);
    file.Write(padded.data(), padded.size());
  }
  const uint64_t blockSize =
      StreamDataBlock(input, [&file](const uint8_t* data, size_t size) { file.Write(data, size); });
  const DataBlockHeader header = BlockHeader(input, blockSize);
  file.WriteAt(start, reinterpret_cast<const uint8_t*>(&header), sizeof header);
  if ((input.flags & DBF_NO_CRC) == 0) {
    // A stub's CRC covers the whole file; a lone block's covers the block,
    // which is then the whole file as well.
    const uint64_t covered = start + blockSize - kCrcSize;
    uint8_t crc[kCrcSize];
    PutU32(crc, file.CrcOfFirst(covered));
    file.WriteAt(covered, crc, sizeof crc);
  }
  file.Commit(executable, sign);
}

std::vector<uint8_t> BuildInstaller(const std::vector<uint8_t>& stub, const DataBlockInput& input) {
  const std::vector<uint8_t>& own = input.stub.empty() ? stub : input.stub;
  if (own.empty()) {
    throw std::invalid_argument("the stub is empty: a data block never starts at offset 0");
  }
  // The block is compressed straight behind the padded stub.
  std::vector<uint8_t> out(own);
  out.resize(PaddedStubSize(own.size()), 0);
  AppendDataBlock(out, input);
  if ((input.flags & DBF_NO_CRC) == 0) StoreTrailingCrc(out);
  return out;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) throw IoError(SystemError("cannot open", path));
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  const bool failed = ferror(file) != 0;
  fclose(file);
  if (failed) throw IoError(SystemError("cannot read", path));
  return bytes;
}

void WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes, bool executable) {
  std::string temp = path + ".kiln-tmp-" + std::to_string(getpid());
  FILE* file = fopen(temp.c_str(), "wb");
  if (!file) throw IoError(SystemError("cannot create", temp));
  bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = (fflush(file) == 0) && ok;
  ok = (fclose(file) == 0) && ok;
  if (ok && executable) ok = chmod(temp.c_str(), 0755) == 0;
  if (!ok) {
    std::string message = SystemError("cannot write", temp);
    remove(temp.c_str());
    throw IoError(message);
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    std::string message = SystemError("cannot rename " + temp + " to", path);
    remove(temp.c_str());
    throw IoError(message);
  }
}

}  // namespace kiln::builder
