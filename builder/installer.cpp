#include "builder/installer.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "format/datablock_format.h"

namespace kiln::builder {

namespace {

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + strerror(errno);
}

}  // namespace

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
