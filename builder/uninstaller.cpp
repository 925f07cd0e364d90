#include "builder/uninstaller.h"

#include <string.h>

#include <stdexcept>
#include <string>

#include "builder/bytes.h"
#include "format/datablock_format.h"

namespace kiln::builder {

namespace {

void AppendEntry(std::vector<uint8_t>& out, uint32_t offset, const uint8_t* bytes,
                 uint32_t length) {
  AppendU32(out, length);
  AppendU32(out, offset);
  out.insert(out.end(), bytes, bytes + length);
}

}  // namespace

std::vector<uint8_t> PatchRecord(const std::vector<StubPatch>& patches) {
  std::vector<uint8_t> out;
  for (const StubPatch& patch : patches) {
    if (patch.bytes.empty()) throw std::invalid_argument("a stub patch needs at least one byte");
    if (patch.bytes.size() > UINT32_MAX - patch.offset)
      throw std::invalid_argument("stub patch too large");
    const uint32_t length = static_cast<uint32_t>(patch.bytes.size());
    if (length % 256 != 0) {
      AppendEntry(out, patch.offset, patch.bytes.data(), length);
    } else {
      // A length with a zero low byte would end the list: write the last
      // byte as an entry of its own.
      AppendEntry(out, patch.offset, patch.bytes.data(), length - 1);
      AppendEntry(out, patch.offset + length - 1, patch.bytes.data() + length - 1, 1);
    }
  }
  AppendU32(out, 0);
  return out;
}

std::vector<uint8_t> PatchedStub(const std::vector<uint8_t>& stub,
                                 const std::vector<StubPatch>& patches) {
  if (stub.empty()) throw std::invalid_argument("the stub is empty");
  std::vector<uint8_t> out(stub);
  out.resize(PaddedStubSize(stub.size()), 0);
  for (const StubPatch& patch : patches) {
    if (patch.offset > out.size() || patch.bytes.size() > out.size() - patch.offset) {
      throw std::invalid_argument("stub patch at " + std::to_string(patch.offset) +
                                  " runs past the stub's " + std::to_string(out.size()) + " bytes");
    }
    memcpy(out.data() + patch.offset, patch.bytes.data(), patch.bytes.size());
  }
  // The runtime writes the stub unsigned: checksum and security entry zero.
  BlankSignedFields(stub.data(), stub.size(), 0, out.data(), out.size());
  return out;
}

std::vector<uint8_t> UninstallerRecord(const std::vector<uint8_t>& stub,
                                       const std::vector<StubPatch>& patches,
                                       const DataBlockInput& uninstaller) {
  std::vector<uint8_t> block = WriteDataBlock(uninstaller);
  if (uninstaller.flags & DBF_NO_CRC) return block;
  // AttachToStub computes exactly the CRC the written file needs; its
  // last bytes are the block with the CRC filled in.
  std::vector<uint8_t> file = AttachToStub(PatchedStub(stub, patches), block);
  return std::vector<uint8_t>(file.end() - static_cast<std::ptrdiff_t>(block.size()), file.end());
}

}  // namespace kiln::builder
