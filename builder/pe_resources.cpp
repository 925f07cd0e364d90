#include "builder/pe_resources.h"

#include <string>

#include "builder/bytes.h"

namespace kiln::builder {

namespace {

constexpr uint16_t kDialogType = 5;
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr uint32_t kNamedEntryBit = 0x80000000u;
constexpr int kResourceDirectoryIndex = 2;

class PeReader {
 public:
  explicit PeReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  std::set<uint16_t> Dialogs() {
    if (U16(0) != 0x5A4D) throw PeFormatError("no MZ header");
    const uint32_t pe = U32(0x3C);
    if (U32(pe) != 0x00004550) throw PeFormatError("no PE signature");
    const uint16_t sections = U16(pe + 6);
    const uint16_t optionalSize = U16(pe + 20);
    const uint32_t optional = pe + 24;
    const uint16_t magic = U16(optional);
    uint32_t directories;
    if (magic == 0x10B)
      directories = optional + 96;
    else if (magic == 0x20B)
      directories = optional + 112;
    else
      throw PeFormatError("unknown optional header");
    const uint32_t resourceRva = U32(directories + 8 * kResourceDirectoryIndex);
    sectionTable_ = optional + optionalSize;
    sectionCount_ = sections;
    std::set<uint16_t> ids;
    if (resourceRva == 0) return ids;
    root_ = FileOffset(resourceRva);

    // Root: types; under type 5 one entry per dialog id.
    const uint32_t dialogs = SubdirectoryOf(root_, kDialogType);
    if (dialogs == 0) return ids;
    ForEachEntry(dialogs, [&](uint32_t name, uint32_t) {
      if ((name & kNamedEntryBit) == 0) ids.insert(static_cast<uint16_t>(name));
    });
    return ids;
  }

 private:
  uint16_t U16(uint64_t at) const {
    Need(at, 2);
    return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
  }
  uint32_t U32(uint64_t at) const {
    Need(at, 4);
    return GetU32(bytes_.data() + at);
  }
  void Need(uint64_t at, uint64_t length) const {
    if (at + length > bytes_.size())
      throw PeFormatError("a structure runs past the end of the file");
  }

  uint32_t FileOffset(uint32_t rva) const {
    for (uint32_t i = 0; i < sectionCount_; ++i) {
      const uint64_t header = sectionTable_ + 40ull * i;
      const uint32_t virtualSize = U32(header + 8);
      const uint32_t virtualAddress = U32(header + 12);
      const uint32_t rawSize = U32(header + 16);
      const uint32_t rawOffset = U32(header + 20);
      const uint32_t extent = virtualSize > rawSize ? virtualSize : rawSize;
      if (rva >= virtualAddress && rva - virtualAddress < extent)
        return rawOffset + (rva - virtualAddress);
    }
    throw PeFormatError("the resource directory lies in no section");
  }

  // Calls fn(name, offsetToData) for each entry of the directory at `at`.
  template <typename Fn>
  void ForEachEntry(uint32_t at, Fn fn) const {
    const uint32_t count = uint32_t(U16(at + 12)) + U16(at + 14);
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t entry = at + 16ull + 8ull * i;
      fn(U32(entry), U32(entry + 4));
    }
  }

  // The subdirectory for numeric id `id` under the directory at `at`, as a
  // file offset; 0 when there is none.
  uint32_t SubdirectoryOf(uint32_t at, uint16_t id) const {
    uint32_t found = 0;
    ForEachEntry(at, [&](uint32_t name, uint32_t data) {
      if (name == id && (data & kSubdirectoryBit)) found = root_ + (data & ~kSubdirectoryBit);
    });
    return found;
  }

  const std::vector<uint8_t>& bytes_;
  uint32_t sectionTable_ = 0;
  uint32_t sectionCount_ = 0;
  uint32_t root_ = 0;
};

}  // namespace

std::set<uint16_t> DialogIds(const std::vector<uint8_t>& executable) {
  return PeReader(executable).Dialogs();
}

}  // namespace kiln::builder
