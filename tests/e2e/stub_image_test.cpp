// The stub executables as shipped: PE headers, sections and the DLLs they
// import.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "builder/pe_resources.h"
#include "datablock/pe_signature.h"
#include "tests/e2e/e2e_support.h"

namespace kiln::e2e {
namespace {

struct PeFacts {
  uint16_t machine = 0;
  uint16_t optionalMagic = 0;
  uint16_t subsystem = 0;
};

uint16_t Read16(const Bytes& file, size_t at) {
  return static_cast<uint16_t>(file.at(at) | file.at(at + 1) << 8);
}

PeFacts ReadPe(const Bytes& file) {
  PeFacts facts;
  uint32_t peOffset = Read16(file, 0x3C) | Read16(file, 0x3E) << 16;
  EXPECT_EQ(std::memcmp(file.data() + peOffset, "PE\0\0", 4), 0);
  facts.machine = Read16(file, peOffset + 4);
  size_t optional = peOffset + 24;
  facts.optionalMagic = Read16(file, optional);
  // Subsystem sits at the same offset in PE32 and PE32+ optional headers.
  facts.subsystem = Read16(file, optional + 68);
  return facts;
}

std::set<std::string> ImportedDlls(const std::string& objdump, const std::string& exe) {
  std::set<std::string> dlls;
  FILE* pipe = popen((objdump + " -p '" + exe + "'").c_str(), "r");
  if (!pipe) return dlls;
  char line[512];
  while (fgets(line, sizeof line, pipe)) {
    const char* at = std::strstr(line, "DLL Name: ");
    if (!at) continue;
    std::string name = at + 10;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    dlls.insert(name);
  }
  pclose(pipe);
  return dlls;
}

// DLLs that Windows always maps from its own directory: importing only
// these keeps a DLL planted beside the installer from being loaded.
const std::set<std::string> kKnownDlls = {
    "kernel32.dll", "user32.dll",  "gdi32.dll",  "advapi32.dll", "shell32.dll",
    "ole32.dll",    "shlwapi.dll", "msvcrt.dll", "comdlg32.dll", "oleaut32.dll"};

struct StubCase {
  const char* name;
  const char* path;
  const char* objdump;
  uint16_t machine;
  uint16_t optionalMagic;
};

void PrintTo(const StubCase& c, std::ostream* out) { *out << c.name; }

class StubImageTest : public testing::TestWithParam<StubCase> {};

TEST_P(StubImageTest, IsAGuiProgramImportingOnlyKnownSystemDlls) {
  const StubCase& c = GetParam();
  Bytes file = ReadFileBytes(c.path);
  PeFacts facts = ReadPe(file);
  EXPECT_EQ(facts.machine, c.machine);
  EXPECT_EQ(facts.optionalMagic, c.optionalMagic);
  EXPECT_EQ(facts.subsystem, 2) << "IMAGE_SUBSYSTEM_WINDOWS_GUI";

  std::set<std::string> dlls = ImportedDlls(c.objdump, c.path);
  EXPECT_TRUE(dlls.count("kernel32.dll"));
  for (const std::string& dll : dlls) EXPECT_TRUE(kKnownDlls.count(dll)) << dll;
  // The stub links no C runtime: its own entry point runs first.
  EXPECT_EQ(dlls.count("msvcrt.dll"), 0u) << "a C runtime is linked in";
  std::printf("%s: %zu bytes\n", c.name, file.size());
}

uint32_t Read32(const Bytes& file, size_t at) {
  return uint32_t(Read16(file, at)) | uint32_t(Read16(file, at + 2)) << 16;
}

// A section as the file holds it: header fields and raw data.
struct Section {
  std::string name;
  uint32_t address, virtualSize, characteristics;
  Bytes raw;
};

constexpr uint32_t kExecutable = 0x20000000;  // IMAGE_SCN_MEM_EXECUTE
constexpr uint32_t kWritable = 0x80000000;    // IMAGE_SCN_MEM_WRITE

std::vector<Section> SectionsOf(const Bytes& file) {
  const size_t pe = Read32(file, 0x3C), optional = pe + 24;
  const size_t table = optional + Read16(file, pe + 20);
  std::vector<Section> sections;
  for (uint16_t i = 0; i < Read16(file, pe + 6); ++i) {
    const size_t at = table + 40 * i;
    const uint32_t rawSize = Read32(file, at + 16), rawOffset = Read32(file, at + 20);
    EXPECT_LE(uint64_t(rawOffset) + rawSize, file.size());
    sections.push_back({std::string(reinterpret_cast<const char*>(&file.at(at)), 8).c_str(),
                        Read32(file, at + 12), Read32(file, at + 8), Read32(file, at + 36),
                        Bytes(file.begin() + rawOffset, file.begin() + rawOffset + rawSize)});
  }
  return sections;
}

uint32_t HeadersSize(const Bytes& file) { return Read32(file, Read32(file, 0x3C) + 24 + 60); }

// Data directory `index`: {RVA, size}.
std::pair<uint32_t, uint32_t> DataDirectory(const Bytes& file, int index) {
  const size_t optional = Read32(file, 0x3C) + 24;
  const size_t at = optional + (Read16(file, optional) == 0x20B ? 112 : 96) + 8 * index;
  return {Read32(file, at), Read32(file, at + 4)};
}

const Section* Named(const std::vector<Section>& sections, const std::string& name) {
  for (const Section& section : sections)
    if (section.name == name) return &section;
  return nullptr;
}

// The section that holds the RVA range in memory, or null.
const Section* SectionHolding(const std::vector<Section>& sections, uint32_t rva, uint32_t size) {
  for (const Section& section : sections) {
    if (rva >= section.address &&
        uint64_t(rva) + size <= uint64_t(section.address) + section.virtualSize)
      return &section;
  }
  return nullptr;
}

// The bytes the loader maps at [rva, rva + size), where the file holds them.
Bytes MappedBytes(const std::vector<Section>& sections, uint32_t rva, uint32_t size) {
  for (const Section& s : sections) {
    if (rva >= s.address && uint64_t(rva) + size <= uint64_t(s.address) + s.raw.size())
      return Bytes(s.raw.begin() + (rva - s.address), s.raw.begin() + (rva - s.address) + size);
  }
  ADD_FAILURE() << "no section holds RVA " << rva << " size " << size;
  return {};
}

// Address space layout randomisation and data execution prevention stay
// on, with the relocations that the first needs; no section is both
// writable and executable; and the import tables, which share .rdata to
// save a section, are read-only once the loader has bound them.
TEST_P(StubImageTest, KeepsAslrDepAndReadOnlyImports) {
  const Bytes file = ReadFileBytes(GetParam().path);
  const size_t optional = Read32(file, 0x3C) + 24;
  const uint16_t dllCharacteristics = Read16(file, optional + 70);
  EXPECT_EQ(dllCharacteristics & 0x40, 0x40) << "IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE";
  EXPECT_EQ(dllCharacteristics & 0x100, 0x100) << "IMAGE_DLLCHARACTERISTICS_NX_COMPAT";
  EXPECT_NE(DataDirectory(file, 5).second, 0u) << "no base relocations";

  const std::vector<Section> sections = SectionsOf(file);
  for (const Section& section : sections) {
    EXPECT_NE(section.characteristics & (kExecutable | kWritable), kExecutable | kWritable)
        << section.name;
  }
  for (int index : {1, 12}) {  // the import directory and the import address table
    const auto [rva, size] = DataDirectory(file, index);
    ASSERT_NE(size, 0u) << "data directory " << index;
    const Section* holder = SectionHolding(sections, rva, size);
    ASSERT_NE(holder, nullptr) << "data directory " << index << " lies in no section";
    EXPECT_EQ(holder->characteristics & (kExecutable | kWritable), 0u)
        << "data directory " << index << " in " << holder->name;
  }
}

// The linker's sections are packed into three: code, zero-filled writable
// data and read-only data (constants, imports, resources and relocations),
// whose headers fit in 512 bytes. The stub has no initialized writable
// data, which would cost a padded section of its own in the file. Against
// the same link before packing (the stub's twin with symbols): code and
// constants at the same addresses and byte for byte the same, every
// resource and the relocations unchanged.
TEST_P(StubImageTest, PacksTheLinkersSectionsIntoThree) {
  const std::string arch = GetParam().name;
  const Bytes shipped = ReadFileBytes(GetParam().path);
  const Bytes linked = ReadFileBytes(std::string(KILN_SOURCE_DIR) + "/build/windows-" + arch +
                                     "/kiln-stub-" + arch + "-symbols.exe");
  const std::vector<Section> packed = SectionsOf(shipped);
  const std::vector<Section> original = SectionsOf(linked);
  EXPECT_EQ(HeadersSize(shipped), 512u);
  ASSERT_EQ(packed.size(), 3u);
  EXPECT_EQ(packed[0].name, ".text");
  EXPECT_EQ(packed[1].name, ".bss");
  EXPECT_EQ(packed[1].raw.size(), 0u) << "initialized writable data: fill it at start instead";
  EXPECT_EQ(packed[2].name, ".rdata");

  for (const char* name : {".text", ".rdata"}) {
    const Section* before = Named(original, name);
    const Section* after = Named(packed, name);
    ASSERT_TRUE(before && after) << name;
    EXPECT_EQ(after->address, before->address) << name;
    ASSERT_LE(before->virtualSize, after->raw.size()) << name;
    EXPECT_TRUE(std::equal(before->raw.begin(), before->raw.begin() + before->virtualSize,
                           after->raw.begin()))
        << name;
  }
  const Section* bss = Named(original, ".bss");
  ASSERT_NE(bss, nullptr);
  EXPECT_EQ(packed[1].address, bss->address);
  EXPECT_EQ(packed[1].virtualSize, bss->virtualSize);

  const auto [relocations, relocationsSize] = DataDirectory(shipped, 5);
  const Section* reloc = Named(original, ".reloc");
  ASSERT_NE(reloc, nullptr);
  EXPECT_EQ(MappedBytes(packed, relocations, relocationsSize),
            Bytes(reloc->raw.begin(), reloc->raw.begin() + reloc->virtualSize));

  const std::set<uint16_t> dialogs = builder::DialogIds(linked);
  EXPECT_EQ(builder::DialogIds(shipped), dialogs);
  std::vector<std::pair<uint16_t, uint16_t>> resources = {{24, 1}, {16, 1}, {14, 103}, {3, 1},
                                                          {3, 2},  {3, 3},  {2, 110}};
  for (uint16_t id : dialogs) resources.push_back({5, id});
  for (const auto& [type, id] : resources) {
    EXPECT_EQ(builder::ResourceBytes(shipped, type, id), builder::ResourceBytes(linked, type, id))
        << "resource " << id << " of type " << type;
  }
}

// The system's loader takes the packed image and moves it when its
// preferred address is taken (the driver's own image has the same one):
// every relocation then holds the file's value moved by the same distance,
// and its resources are found where the directory now says. The copy is
// marked as a DLL: wine applies no relocations to an executable mapped as
// a module, as Windows' loader does with address randomisation.
TEST(StubImage, TheLoaderMovesThePackedImage) {
  const auto dir = ScratchDir("stub-image-load");
  Bytes image = TestStub();
  const size_t characteristics = (image.at(0x3C) | image.at(0x3D) << 8) + 22;
  image.at(characteristics + 1) |= 0x20;  // IMAGE_FILE_DLL (0x2000)
  WriteFileBytes(dir / "stub.exe", image);
  const DriverRun run = RunDriver({"load-image \"" + WindowsPath(dir / "stub.exe") + "\""});
  ASSERT_EQ(run.exitCode, 0) << (run.lines.empty() ? "" : run.lines.back());
  ASSERT_EQ(run.lines.size(), 1u);
  long relocations = 0, wrong = -1;
  int dialog = 0;
  ASSERT_EQ(std::sscanf(run.lines[0].c_str(), "moved relocations %ld wrong %ld dialog %d",
                        &relocations, &wrong, &dialog),
            3)
      << run.lines[0];
  EXPECT_GT(relocations, 10) << "the image has relocations to check";
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(dialog, 102) << "the first dialog resource";
}

// The stub as built is not signed and has no checksum: the two fields that
// signing sets, which the integrity check reads as zero, are zero already,
// so an unsigned installer's CRC covers exactly its bytes.
TEST_P(StubImageTest, LeavesTheFieldsSigningSetsZero) {
  const Bytes file = ReadFileBytes(GetParam().path);
  SignatureFields fields;
  ASSERT_EQ(ReadSignatureFields(file.data(), 512, uint32_t(file.size()), &fields), SIGNATURE_NONE);
  ASSERT_NE(fields.checksumOffset, 0u);
  ASSERT_NE(fields.securityEntryOffset, 0u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(file[fields.checksumOffset + i], 0) << i;
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(file[fields.securityEntryOffset + i], 0) << i;
}

// The stub ships with every installer and every uninstaller it writes.
// The budget holds what the i686 stub has come down to: it is lowered with
// every size change, towards the goal of 40 KiB, and a change that grows
// the stub fails here (scripts/size shows where the bytes are).
constexpr uintmax_t kI686StubBudget = 57856;
constexpr uintmax_t kI686StubGoal = 40960;

TEST(StubSize, TheShippedStubStaysWithinItsBudget) {
  const uintmax_t size = std::filesystem::file_size(KILN_STUB_I686);
  EXPECT_LE(size, kI686StubBudget) << "the i686 stub grew: scripts/size i686 shows where";
  std::printf("i686 stub: %ju bytes (budget %ju, goal %ju)\n", size, kI686StubBudget,
              kI686StubGoal);
}

INSTANTIATE_TEST_SUITE_P(
    Stubs, StubImageTest,
    testing::Values(StubCase{"i686", KILN_STUB_I686, "i686-w64-mingw32-objdump", 0x14C, 0x10B},
                    StubCase{"x86_64", KILN_STUB_X86_64, "x86_64-w64-mingw32-objdump", 0x8664,
                             0x20B}),
    [](const testing::TestParamInfo<StubCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiln::e2e
