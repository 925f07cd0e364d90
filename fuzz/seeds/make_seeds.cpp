// Writes the seed corpus of every fuzz target, made by the builder from
// the project descriptions in examples/ and fuzz/seeds/, so that no opaque
// binary is kept in the tree:
//
//   make_seeds OUTPUT_DIR
//
// OUTPUT_DIR/<target>/<name> for each target (fuzz/README.md lists what
// each one gets). The same sources give the same files.
#include <stdint.h>
#include <stdio.h>

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/data_block.h"
#include "builder/installer.h"
#include "builder/project.h"
#include "builder/script_builder.h"
#include "builder/uninstaller.h"
#include "tests/native/pe_test_file.h"

namespace {

namespace fs = std::filesystem;
using namespace kiln;
using Bytes = std::vector<uint8_t>;

fs::path output;

void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
  const fs::path directory = output / target;
  fs::create_directories(directory);
  FILE* file = fopen((directory / name).c_str(), "wb");
  if (!file || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || fclose(file) != 0)
    throw std::runtime_error("cannot write " + (directory / name).string());
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A stub that is no PE file: the scan then reads no signature fields.
Bytes PlainStub() { return Bytes(1000, 0xCC); }

// Installers, script images and language choices from one description.
void ProjectSeeds(const fs::path& toml) {
  const std::string name = toml.stem().string();
  const Bytes stub = PlainStub();
  builder::DataBlockInput input = builder::LoadProject(toml.string(), &stub);
  for (const char* target : {"script_image", "expand", "code_runner"})
    Write(target, name, input.scriptImage);
  for (uint16_t id : {uint16_t(1033), uint16_t(1031), uint16_t(0x0C07)}) {
    Bytes choice = {uint8_t(id), uint8_t(id >> 8)};
    choice.insert(choice.end(), input.scriptImage.begin(), input.scriptImage.end());
    Write("select_language", name + "-" + std::to_string(id), choice);
  }
  const Bytes installer = builder::BuildInstaller(stub, input);
  Write("datablock", name, installer);
  Write("header_scan", name, installer);

  // The same block behind a PE stub, signed afterwards, and without a CRC.
  const Bytes peInstaller = builder::BuildInstaller(test::PeStub(1300, 0x10B), input);
  Write("header_scan", name + "-signed", test::Signed(peInstaller, 600, 1));
  Write("datablock", name + "-signed", test::Signed(peInstaller, 600, 1));
  input.flags |= DBF_NO_CRC;
  Write("header_scan", name + "-no-crc", builder::BuildInstaller(stub, input));
}

// Language tables whose ids share a primary language, and one exactly
// repeated, for the search's three rules.
void LanguageSeeds() {
  builder::ScriptBuilder script;
  for (uint16_t id : {uint16_t(1033), uint16_t(2057), uint16_t(1031), uint16_t(1033)}) {
    builder::LanguageSpec language;
    language.languageId = id;
    language.dialogOffset = id;
    language.rightToLeft = id == 2057;
    language.strings = {"Brand " + std::to_string(id), "Caption $(L:0) $LANGUAGE"};
    script.AddLanguage(language);
  }
  builder::SectionSpec section;
  section.nameRef = script.AddString("Section in $(L:1)");
  script.AddSection(section);
  const Bytes image = script.Build();
  for (uint16_t id : {uint16_t(1033), uint16_t(3081), uint16_t(1036)}) {
    Bytes choice = {uint8_t(id), uint8_t(id >> 8)};
    choice.insert(choice.end(), image.begin(), image.end());
    Write("select_language", "tables-" + std::to_string(id), choice);
  }
}

// [flags][line length][line buffer size][line][file text]
void RenameSeeds() {
  const std::string line = "NUL=C:\\OLD\\FILE.TXT\r\n";
  const std::string texts[] = {
      "",
      "[Rename]\r\nC:\\A.TXT=C:\\B.TXT\r\n",
      "[Other]\r\nx=1\r\n[rename]\r\nNUL=C:\\X\r\n[Next]\r\ny=2\r\n",
      "[Other]\r\nkey=[Rename]\r\n",
  };
  int n = 0;
  for (const std::string& text : texts) {
    for (uint8_t flags : {0, 1}) {
      Bytes seed = {flags, uint8_t(line.size()), 200};
      seed.insert(seed.end(), line.begin(), line.end());
      seed.insert(seed.end(), text.begin(), text.end());
      Write("rename_file", "text-" + std::to_string(n++), seed);
    }
  }
  Write("rename_file", "lead-bytes", Text("\x01\x08\x10\x81\\=\x81\\\r\n[Rename]\r\n\x81"));
}

// [stub size, 2 bytes][patch record], as the builder writes records.
void StubPatchSeeds() {
  const std::vector<std::vector<builder::StubPatch>> patchLists = {
      {{0x80, {1, 2, 3, 4}}},
      {{0, Bytes(256, 7)}, {0x200, Bytes(10, 9)}},
      {{0x3FC, Bytes(4, 1)}, {0x10, Bytes(300, 2)}},
  };
  int n = 0;
  for (const auto& patches : patchLists) {
    Bytes seed = {0x00, 0x04};  // a 1024-byte stub
    const Bytes record = builder::PatchRecord(patches);
    seed.insert(seed.end(), record.begin(), record.end());
    Write("stub_patch", "patches-" + std::to_string(n++), seed);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  output = argv[1];
  try {
    for (const char* directory : {KILN_EXAMPLES_DIR, KILN_FUZZ_SEEDS_DIR}) {
      for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.path().extension() == ".toml") ProjectSeeds(entry.path());
      }
    }
    LanguageSeeds();
    RenameSeeds();
    StubPatchSeeds();
  } catch (const std::exception& error) {
    fprintf(stderr, "make_seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
