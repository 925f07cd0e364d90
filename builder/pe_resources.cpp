#include "builder/pe_resources.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "builder/bytes.h"

namespace kiln::builder {

namespace {

constexpr uint16_t kDialogType = 5;
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr uint32_t kNamedEntryBit = 0x80000000u;
constexpr int kResourceDirectoryIndex = 2;

// Where the section table and the alignments of an image lie.
struct ImageLayout {
  uint32_t pe, optional, table, count, sectionAlignment, fileAlignment, headersSize;
};

ImageLayout LayoutOf(const std::vector<uint8_t>& exe) {
  auto u32 = [&](uint64_t at) {
    if (at + 4 > exe.size()) throw PeFormatError("a structure runs past the end of the file");
    return GetU32(exe.data() + at);
  };
  ImageLayout l{};
  if (exe.size() < 0x40 || GetU16(exe.data()) != 0x5A4D) throw PeFormatError("no MZ header");
  l.pe = u32(0x3C);
  if (u32(l.pe) != 0x00004550) throw PeFormatError("no PE signature");
  l.count = u32(l.pe + 4) >> 16;
  l.optional = l.pe + 24;
  l.table = l.optional + (u32(l.pe + 20) & 0xFFFF);
  l.sectionAlignment = u32(l.optional + 32);
  l.fileAlignment = u32(l.optional + 36);
  l.headersSize = u32(l.optional + 60);
  if (l.sectionAlignment == 0 || l.fileAlignment == 0) throw PeFormatError("no alignment");
  u32(l.table + 40ull * l.count - 4);  // the whole table is in the file
  return l;
}

class PeReader {
 public:
  explicit PeReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  std::set<uint16_t> Dialogs() {
    std::set<uint16_t> ids;
    if (!OpenResources()) return ids;
    // Root: types; under type 5 one entry per dialog id.
    const uint32_t dialogs = SubdirectoryOf(root_, kDialogType);
    if (dialogs == 0) return ids;
    ForEachEntry(dialogs, [&](uint32_t name, uint32_t) {
      if ((name & kNamedEntryBit) == 0) ids.insert(static_cast<uint16_t>(name));
    });
    return ids;
  }

  // The file offset of the data entry of resource (type, id), its first
  // language: {data RVA, size, code page, reserved}.
  uint32_t DataEntry(uint16_t type, uint16_t id) {
    const std::string what = "resource " + std::to_string(id) + " of type " + std::to_string(type);
    if (!OpenResources()) throw PeFormatError("no resources, so no " + what);
    const uint32_t ids = SubdirectoryOf(root_, type);
    const uint32_t languages = ids ? SubdirectoryOf(ids, id) : 0;
    if (languages == 0) throw PeFormatError("no " + what);
    uint32_t entry = 0;
    ForEachEntry(languages, [&](uint32_t, uint32_t data) {
      if (entry == 0 && (data & kSubdirectoryBit) == 0) entry = root_ + data;
    });
    if (entry == 0) throw PeFormatError("no data for " + what);
    Need(entry, 16);
    return entry;
  }
  uint32_t DataOffset(uint32_t entry) const { return FileOffset(U32(entry)); }
  uint32_t DataSize(uint32_t entry) const { return U32(entry + 4); }

  uint16_t Machine() {
    Headers();
    return U16(pe_ + 4);
  }

 private:
  // Reads the headers; false when the executable has no resources.
  bool OpenResources() {
    Headers();
    if (resourceRva_ == 0) return false;
    root_ = FileOffset(resourceRva_);
    return true;
  }

  void Headers() {
    const ImageLayout layout = LayoutOf(bytes_);
    const uint16_t magic = U16(layout.optional);
    uint32_t directories;
    if (magic == 0x10B)
      directories = layout.optional + 96;
    else if (magic == 0x20B)
      directories = layout.optional + 112;
    else
      throw PeFormatError("unknown optional header");
    resourceRva_ = U32(directories + 8 * kResourceDirectoryIndex);
    sectionTable_ = layout.table;
    sectionCount_ = layout.count;
    pe_ = layout.pe;
  }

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
    throw PeFormatError("a resource lies in no section");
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
  uint32_t pe_ = 0;
  uint32_t resourceRva_ = 0;
  uint32_t sectionTable_ = 0;
  uint32_t sectionCount_ = 0;
  uint32_t root_ = 0;
};

uint32_t AlignUp(uint64_t value, uint32_t alignment) {
  const uint64_t aligned = (value + alignment - 1) / alignment * alignment;
  if (aligned > UINT32_MAX) throw PeFormatError("the image would pass 4 GiB");
  return static_cast<uint32_t>(aligned);
}

// Makes the headers one file alignment longer, for a section header that
// does not fit: every section's data moves that far down the file, its
// address in memory unchanged. Packed stubs fill their headers to the last
// section header that fits.
void GrowHeaders(std::vector<uint8_t>& exe, ImageLayout& l) {
  constexpr int kDebugDirectoryIndex = 6;  // the one directory with file offsets here
  const uint32_t directories = l.optional + (GetU16(exe.data() + l.optional) == 0x20B ? 112 : 96);
  uint32_t firstAddress = UINT32_MAX;
  for (uint32_t i = 0; i < l.count; ++i) {
    const uint8_t* header = exe.data() + l.table + 40 * i;
    firstAddress = std::min(firstAddress, GetU32(header + 12));
    if (GetU32(header + 16) != 0 && GetU32(header + 20) < l.headersSize)
      throw PeFormatError("a section's data lies in the headers");
  }
  const uint32_t grown = l.headersSize + l.fileAlignment;
  if (l.table + 40 * (l.count + 1) > grown || grown > firstAddress ||
      GetU32(exe.data() + directories + 8 * kDebugDirectoryIndex + 4) != 0)
    throw PeFormatError("the image has no room for another section header");
  exe.insert(exe.begin() + l.headersSize, l.fileAlignment, 0);
  for (uint32_t i = 0; i < l.count; ++i) {
    uint8_t* header = exe.data() + l.table + 40 * i;
    if (GetU32(header + 16) != 0) PutU32(header + 20, GetU32(header + 20) + l.fileAlignment);
  }
  PutU32(exe.data() + l.optional + 60, grown);
  l.headersSize = grown;
}

constexpr char kOwnSection[8] = {'.', 'k', 'r', 's', 'r', 'c', 0, 0};
constexpr uint32_t kOwnSectionFlags = 0x40000040u;  // initialized data, readable

// Appends `data` to the section the builder keeps for resources that
// outgrew their place, the image's last one (added when missing), and
// returns its RVA. The file must end where its last section ends.
uint32_t AppendToImage(std::vector<uint8_t>& exe, const std::vector<uint8_t>& data) {
  ImageLayout l = LayoutOf(exe);
  if (l.count == 0) throw PeFormatError("the image has no sections");
  uint8_t* last = exe.data() + l.table + 40 * (l.count - 1);
  const uint64_t fileEnd = uint64_t(GetU32(last + 20)) + GetU32(last + 16);
  if (fileEnd != exe.size()) throw PeFormatError("the image has data after its last section");
  if (std::memcmp(last, kOwnSection, 8) != 0) {
    // A new section header: it must fit before the first section's data.
    const uint32_t header = l.table + 40 * l.count;
    if (header + 40 > l.headersSize) {
      GrowHeaders(exe, l);
      last = exe.data() + l.table + 40 * (l.count - 1);
    }
    for (uint32_t i = 0; i < 40; ++i)
      if (exe[header + i] != 0) throw PeFormatError("the image has no room for another section");
    const uint32_t address =
        AlignUp(uint64_t(GetU32(last + 12)) + std::max(GetU32(last + 8), GetU32(last + 16)),
                l.sectionAlignment);
    uint8_t* added = exe.data() + header;
    std::memcpy(added, kOwnSection, 8);
    PutU32(added + 12, address);
    PutU32(added + 20, static_cast<uint32_t>(exe.size()));
    PutU32(added + 36, kOwnSectionFlags);
    PutU16(exe.data() + l.pe + 6, static_cast<uint16_t>(++l.count));
    last = added;
  }
  // Data goes at the next multiple of 8 of the section's contents.
  const uint32_t used = AlignUp(GetU32(last + 8), 8);
  const uint32_t oldRaw = GetU32(last + 16);
  const uint32_t newVirtual = used + static_cast<uint32_t>(data.size());
  const uint32_t newRaw = AlignUp(newVirtual, l.fileAlignment);
  const uint32_t rawOffset = GetU32(last + 20);
  exe.resize(uint64_t(rawOffset) + newRaw, 0);
  last = exe.data() + l.table + 40 * (l.count - 1);
  std::copy(data.begin(), data.end(), exe.begin() + rawOffset + used);
  PutU32(last + 8, newVirtual);
  PutU32(last + 16, newRaw);
  uint8_t* optional = exe.data() + l.optional;
  PutU32(optional + 8, GetU32(optional + 8) + (newRaw - oldRaw));  // SizeOfInitializedData
  PutU32(optional + 56, AlignUp(uint64_t(GetU32(last + 12)) + newVirtual, l.sectionAlignment));
  return GetU32(last + 12) + used;
}

}  // namespace

std::set<uint16_t> DialogIds(const std::vector<uint8_t>& executable) {
  return PeReader(executable).Dialogs();
}

std::vector<uint8_t> ResourceBytes(const std::vector<uint8_t>& executable, uint16_t type,
                                   uint16_t id) {
  PeReader reader(executable);
  const uint32_t entry = reader.DataEntry(type, id);
  const uint64_t at = reader.DataOffset(entry), size = reader.DataSize(entry);
  if (at + size > executable.size()) throw PeFormatError("a resource runs past the file's end");
  return std::vector<uint8_t>(executable.begin() + at, executable.begin() + at + size);
}

void ReplaceResource(std::vector<uint8_t>& executable, uint16_t type, uint16_t id,
                     const std::vector<uint8_t>& data) {
  PeReader reader(executable);
  uint32_t entry = reader.DataEntry(type, id);
  const uint64_t at = reader.DataOffset(entry), room = reader.DataSize(entry);
  if (at + room > executable.size()) throw PeFormatError("a resource runs past the file's end");
  if (data.size() > UINT32_MAX / 2) throw PeFormatError("the resource is too large");
  // Work on a copy, so that a refusal leaves the executable as it was.
  std::vector<uint8_t> changed(executable);
  std::fill(changed.begin() + at, changed.begin() + at + room, 0);
  if (data.size() <= room) {
    std::copy(data.begin(), data.end(), changed.begin() + at);
  } else {
    const uint32_t address = AppendToImage(changed, data);
    entry = PeReader(changed).DataEntry(type, id);  // where it is if the headers grew
    PutU32(changed.data() + entry, address);
  }
  PutU32(changed.data() + entry + 4, static_cast<uint32_t>(data.size()));
  executable.swap(changed);
}

uint16_t MachineOf(const std::vector<uint8_t>& executable) {
  return PeReader(executable).Machine();
}

}  // namespace kiln::builder
