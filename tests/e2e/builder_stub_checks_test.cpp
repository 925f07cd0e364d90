// What the builder checks against the real stub: the dialog templates its
// pages need; and what it writes into it: the installer's own manifest,
// version block and icon, in place or, when they outgrow the stub's, in a
// section of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "builder/pe_resources.h"
#include "builder/project.h"
#include "builder/stub_identity.h"
#include "tests/e2e/files_support.h"

namespace kiln::e2e {
namespace {

TEST(BuilderStubChecks, StubHoldsTheWizardTemplates) {
  const std::set<uint16_t> ids = builder::DialogIds(TestStub());
  for (uint16_t id : {102, 103, 104, 105, 106, 107, 108, 109, 111})
    EXPECT_EQ(ids.count(id), 1u) << id;
  EXPECT_EQ(ids.count(999), 0u);
  EXPECT_THROW(builder::DialogIds(Bytes(100, 'M')), builder::PeFormatError);
  Bytes cut(TestStub().begin(), TestStub().begin() + 300);
  EXPECT_THROW(builder::DialogIds(cut), builder::PeFormatError);
}

TEST(BuilderStubChecks, PagesNeedATemplateUnderEveryLanguageOffset) {
  const auto dir = ScratchDir("builder-stub-checks");
  const struct {
    const char* toml;
    const char* expected;  // empty: accepted
  } cases[] = {
      {"[[page]]\nkind = \"license\"\n[[page]]\nkind = \"components\"\n", ""},
      {"[[page]]\nkind = \"confirm\"\n\n[[page]]\nkind = \"confirm\"\ndialog_id = 999\n",
       "input.toml:6: [[page]] 1.dialog_id: the stub has no dialog template 999; it has 102"},
      {"[[language]]\nid = 1033\n[[language]]\nid = 1031\ndialog_offset = 100\n"
       "[[page]]\nkind = \"directory\"\n",
       "the stub has no dialog template 203 (dialog 103 + language offset 100)"},
      // Skipped pages and pages without a dialog need none.
      {"[[page]]\nkind = \"custom\"\n[[page]]\nkind = \"confirm\"\ndialog_id = 0\n"
       "pre = 0\n[[instruction]]\nop = \"OP_RETURN\"\n",
       ""},
  };
  for (const auto& c : cases) {
    const std::string text = c.toml;
    WriteFileBytes(dir / "input.toml", Bytes(text.begin(), text.end()));
    try {
      builder::LoadProject((dir / "input.toml").string(), &TestStub());
      EXPECT_STREQ(c.expected, "") << c.toml;
    } catch (const builder::InputError& error) {
      EXPECT_NE(std::string(c.expected), "") << c.toml << error.what();
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
    }
  }
}

// The section table of `exe`: {name, virtual address, virtual size, raw
// offset, raw size} per section, and the image size.
struct SectionRow {
  std::string name;
  uint32_t address, virtualSize, rawOffset, rawSize;
};
std::vector<SectionRow> Sections(const Bytes& exe, uint32_t* imageSize) {
  auto u32 = [&](size_t at) {
    return uint32_t(exe[at] | exe[at + 1] << 8 | exe[at + 2] << 16 | uint32_t(exe[at + 3]) << 24);
  };
  const size_t pe = u32(0x3C), optional = pe + 24;
  const size_t table = optional + (u32(pe + 20) & 0xFFFF);
  *imageSize = u32(optional + 56);
  std::vector<SectionRow> rows;
  for (size_t i = 0; i < (u32(pe + 4) >> 16); ++i) {
    const size_t at = table + 40 * i;
    rows.push_back({std::string(reinterpret_cast<const char*>(&exe[at]), 8).c_str(), u32(at + 12),
                    u32(at + 8), u32(at + 20), u32(at + 16)});
  }
  return rows;
}

// A resource is rewritten in place when it fits its room; a larger one
// moves to a section of its own at the end of the image, which the next
// one extends; every other resource stays readable and the headers
// describe the grown image. The stub's headers are full, so they grow by
// 512 bytes for the new section header and every section's data moves
// down the file that far, unchanged and at the same address in memory.
TEST(BuilderStubChecks, ResourcesOutgrowingTheirRoomMoveToTheirOwnSection) {
  Bytes stub = TestStub();
  const Bytes manifest = builder::ResourceBytes(stub, 24, 1);
  ASSERT_GT(manifest.size(), 1000u);
  const Bytes smaller = {'<', 'x', '/', '>'};
  builder::ReplaceResource(stub, 24, 1, smaller);
  EXPECT_EQ(builder::ResourceBytes(stub, 24, 1), smaller);
  EXPECT_EQ(stub.size(), TestStub().size()) << "a resource that fits stays in place";
  EXPECT_THROW(builder::ResourceBytes(stub, 24, 7), builder::PeFormatError);

  const Bytes larger(manifest.size() + 3000, 'm');
  builder::ReplaceResource(stub, 24, 1, larger);
  const Bytes group = builder::ResourceBytes(stub, 14, 103);
  const Bytes version(builder::ResourceBytes(stub, 16, 1).size() + 1, 'v');
  builder::ReplaceResource(stub, 16, 1, version);
  EXPECT_EQ(builder::ResourceBytes(stub, 24, 1), larger);
  EXPECT_EQ(builder::ResourceBytes(stub, 16, 1), version);
  EXPECT_EQ(builder::ResourceBytes(stub, 14, 103), group);
  EXPECT_EQ(builder::DialogIds(stub), builder::DialogIds(TestStub()));

  uint32_t imageSize = 0, originalImageSize = 0;
  const std::vector<SectionRow> before = Sections(TestStub(), &originalImageSize);
  const std::vector<SectionRow> after = Sections(stub, &imageSize);
  ASSERT_EQ(after.size(), before.size() + 1);
  constexpr uint32_t kGrowth = 512;
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].name, before[i].name);
    EXPECT_EQ(after[i].address, before[i].address) << before[i].name;
    EXPECT_EQ(after[i].rawSize, before[i].rawSize) << before[i].name;
    // A section with no bytes in the file (.bss) keeps its file offset 0.
    EXPECT_EQ(after[i].rawOffset, before[i].rawSize ? before[i].rawOffset + kGrowth : 0u)
        << before[i].name;
  }
  ASSERT_EQ(before[0].name, ".text");
  EXPECT_TRUE(std::equal(TestStub().begin() + before[0].rawOffset,
                         TestStub().begin() + before[0].rawOffset + before[0].rawSize,
                         stub.begin() + after[0].rawOffset))
      << "the code moved unchanged";
  const SectionRow& added = after.back();
  EXPECT_EQ(added.name, ".krsrc");
  EXPECT_EQ(added.address, originalImageSize) << "right after the last section";
  EXPECT_GE(added.virtualSize, larger.size() + version.size());
  EXPECT_EQ(added.rawOffset, TestStub().size() + kGrowth);
  EXPECT_EQ(added.rawOffset + added.rawSize, stub.size());
  EXPECT_EQ(added.rawSize % 512, 0u);
  EXPECT_EQ(imageSize, (added.address + added.virtualSize + 0xFFF) / 0x1000 * 0x1000);

  // Headers that would grow into the first section's memory are refused,
  // the image unchanged.
  Bytes cramped = TestStub();
  const size_t pe = cramped[0x3C] | cramped[0x3D] << 8;
  const size_t firstHeader = pe + 24 + (cramped[pe + 20] | cramped[pe + 21] << 8);
  cramped[firstHeader + 12] = 0x00;  // the code's address: 0x200, where the headers end
  cramped[firstHeader + 13] = 0x02;
  const Bytes crampedBefore = cramped;
  EXPECT_THROW(builder::ReplaceResource(cramped, 24, 1, larger), builder::PeFormatError);
  EXPECT_EQ(cramped, crampedBefore);
}

// The stub's manifest and version leave room for a product's own: with a
// name of 40 characters, a publisher and a per-machine install (the longest
// execution level), both are written in place and the image keeps its
// sections.
TEST(BuilderStubChecks, AProductsManifestAndVersionFitInPlace) {
  const std::filesystem::path dir = ScratchDir("stub-checks-identity");
  MakeFile(dir / "app/a.txt", "a");
  WriteFileBytes(dir / "setup.toml",
                 TextBytes("[product]\nname = \"Example Product With A Forty Chars Names\"\n"
                           "version = \"12.34.56\"\npublisher = \"Example Makers Ltd\"\n"
                           "scope = \"machine\"\n[[section]]\nname = \"Main\"\n"
                           "flags = [\"selected\"]\n[[files]]\nsource = \"app\"\n"));
  const builder::DataBlockInput input =
      builder::LoadProject((dir / "setup.toml").string(), &TestStub());
  const std::string manifest = [&] {
    const Bytes bytes = builder::ResourceBytes(input.stub, 24, 1);
    return std::string(bytes.begin(), bytes.end());
  }();
  EXPECT_NE(manifest.find("requireAdministrator"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("Example Product With A Forty Chars Names Setup"), std::string::npos);
  EXPECT_EQ(input.stub.size(), TestStub().size()) << "a resource moved to a section of its own";
}

TEST(BuilderStubChecks, VersionNumbersFromTheProductsVersion) {
  const std::pair<const char*, std::vector<uint16_t>> cases[] = {
      {"2.5.1", {2, 5, 1, 0}}, {"1.0-beta.3", {1, 0, 0, 0}}, {"10.20.30.40.50", {10, 20, 30, 40}},
      {"", {0, 0, 0, 0}},      {"v7", {0, 0, 0, 0}},         {"99999.1", {65535, 1, 0, 0}},
  };
  for (const auto& [text, numbers] : cases)
    EXPECT_EQ(builder::VersionNumbers(text), numbers) << text;
}

// An .ico of 32-bit images of `sides` pixels, each a solid colour, with
// `extra` bytes after each image's data.
Bytes Ico(const std::vector<int>& sides, size_t extra = 0) {
  std::vector<Bytes> images;
  for (int side : sides) {
    Bytes image(40, 0);
    const int32_t header[] = {40, side, 2 * side};
    for (int i = 0; i < 3; ++i)
      for (int b = 0; b < 4; ++b) image[4 * i + b] = static_cast<uint8_t>(header[i] >> (8 * b));
    image[12] = 1;   // planes
    image[14] = 32;  // bits per pixel
    for (int p = 0; p < side * side; ++p)
      image.insert(image.end(), {0x20, 0x80, uint8_t(side), 0xFF});
    image.resize(image.size() + static_cast<size_t>((side + 31) / 32 * 4 * side) + extra, 0);
    images.push_back(image);
  }
  Bytes ico = {0, 0, 1, 0, static_cast<uint8_t>(sides.size()), 0};
  size_t offset = 6 + 16 * sides.size();
  for (size_t i = 0; i < sides.size(); ++i) {
    const uint32_t size = static_cast<uint32_t>(images[i].size()),
                   at = static_cast<uint32_t>(offset);
    ico.insert(ico.end(), {uint8_t(sides[i]), uint8_t(sides[i]), 0, 0, 1, 0, 32, 0});
    for (uint32_t v : {size, at})
      for (int b = 0; b < 4; ++b) ico.push_back(static_cast<uint8_t>(v >> (8 * b)));
    offset += size;
  }
  for (const Bytes& image : images) ico.insert(ico.end(), image.begin(), image.end());
  return ico;
}

// Built with an icon whose images outgrow the stub's, an installer runs,
// installs and uninstalls: the loader takes the grown image, and the
// system reads the icon there as it reads the stub's own.
TEST(BuilderStubChecks, AnInstallerWithOutgrownResourcesRuns) {
  const auto dir = ScratchDir("builder-stub-outgrown");
  const std::string name = "Outgrown " + TestArch() + " " + std::string(120, 'n');
  const std::string folder = "C:\\KilnOutgrown-" + TestArch();
  const std::string toml = "[product]\nname = \"" + name +
                           "\"\nscope = \"user\"\nicon = \"app.ico\"\n[[section]]\nname = "
                           "\"Main\"\nflags = [\"selected\"]\n[[files]]\nsource = \"readme.txt\"\n";
  WriteFileBytes(dir / "input.toml", Bytes(toml.begin(), toml.end()));
  WriteFileBytes(dir / "readme.txt", Bytes{'r'});
  WriteFileBytes(dir / "app.ico", Ico({16, 32, 48}, 5000));
  WriteInstaller(dir / "setup.exe",
                 builder::LoadProject((dir / "input.toml").string(), &TestStub()));
  // The system loads the stub's own icon (PNG images) and the moved one.
  WriteFileBytes(dir / "stub.exe", TestStub());
  const DriverRun icons = RunDriver({"file-icon \"" + WindowsPath(dir / "stub.exe") + "\" 103",
                                     "file-icon \"" + WindowsPath(dir / "setup.exe") + "\" 103"});
  EXPECT_EQ(icons.lines, (std::vector<std::string>{"32 32", "32 32"}));
  ASSERT_EQ(RunWindowsProgram(dir / "setup.exe", RunOptions{{"/S", "/D=" + folder}, {}, 60, false})
                .exitCode,
            0);
  const auto uninstaller = HostPath(folder) / "uninstall.exe";
  ASSERT_TRUE(std::filesystem::exists(uninstaller));
  EXPECT_EQ(RunWindowsProgram(uninstaller, RunOptions{{"/S"}, {}, 60, false}).exitCode, 0);
  EXPECT_TRUE(WaitGone(HostPath(folder)));
}

// [product] icon: each size of the stub's icon group takes the .ico's
// image of that size; an .ico that lacks one or is malformed is refused
// with its place.
TEST(BuilderStubChecks, ProductIconReplacesTheStubsImages) {
  const auto dir = ScratchDir("builder-stub-icon");
  const std::string toml = "[product]\nname = \"Iconic\"\nicon = \"app.ico\"\n";
  WriteFileBytes(dir / "input.toml", Bytes(toml.begin(), toml.end()));
  const Bytes ico = Ico({16, 32, 48});
  WriteFileBytes(dir / "app.ico", ico);
  const builder::DataBlockInput input =
      builder::LoadProject((dir / "input.toml").string(), &TestStub());
  const Bytes group = builder::ResourceBytes(input.stub, 14, 103);
  ASSERT_EQ(group.size(), 6u + 14 * 3);
  for (size_t g = 0; g < 3; ++g) {
    const uint8_t* entry = group.data() + 6 + 14 * g;
    const int side = entry[0];
    const size_t index = side == 16 ? 0 : side == 32 ? 1 : 2;
    const uint8_t* icoEntry = ico.data() + 6 + 16 * index;
    const uint32_t size = icoEntry[8] | icoEntry[9] << 8 | icoEntry[10] << 16;
    const uint32_t at = icoEntry[12] | icoEntry[13] << 8 | icoEntry[14] << 16;
    EXPECT_EQ(
        builder::ResourceBytes(input.stub, 3, static_cast<uint16_t>(entry[12] | entry[13] << 8)),
        Bytes(ico.begin() + at, ico.begin() + at + size))
        << side;
    EXPECT_EQ(Bytes(entry + 8, entry + 12), Bytes(icoEntry + 8, icoEntry + 12)) << side;
  }

  const struct {
    Bytes ico;
    const char* expected;
  } bad[] = {
      {Ico({16, 32}), "input.toml:3: product.icon: the icon has no 48x48 image"},
      {Bytes{'P', 'K', 3, 4, 0, 0}, "product.icon: the icon is no .ico file"},
  };
  for (const auto& c : bad) {
    WriteFileBytes(dir / "app.ico", c.ico);
    try {
      builder::LoadProject((dir / "input.toml").string(), &TestStub());
      ADD_FAILURE() << "accepted: " << c.expected;
    } catch (const builder::InputError& error) {
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace kiln::e2e
