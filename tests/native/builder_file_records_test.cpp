// Records read from their files while the installer is compressed, and the
// installer written to its file as it is made: the same bytes as one built
// in memory, and a clear failure, with nothing left behind, when a file
// changes in between.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "builder/data_block.h"
#include "builder/installer.h"
#include "tests/native/builder_project_support.h"
#include "tests/native/test_bytes.h"

namespace kiln::builder {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + seed) ^ (i >> 9));
  return bytes;
}

class FileRecords : public ProjectFolder {
 protected:
  // The contents as a file in the scratch folder, and as a record of it.
  Record FileRecord(const std::string& name, const std::vector<uint8_t>& contents) {
    WriteBytes(name, contents);
    return Record::FromFile(Path(name), contents.size(), Crc32(contents.data(), contents.size()));
  }
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& contents) {
    Write(name, std::string(contents.begin(), contents.end()));
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  size_t FilesInFolder() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
};

// Contents that span the compressor's MiB steps, an empty file and one of a
// few bytes, between records held in memory.
TEST_F(FileRecords, WrittenFileIsTheInstallerBuiltInMemory) {
  const std::vector<std::vector<uint8_t>> contents = {
      Pattern(1500000, 1), {}, {7, 8, 9}, Pattern(2100000, 2)};
  DataBlockInput inMemory, fromFiles;
  inMemory.scriptImage = fromFiles.scriptImage = Pattern(300, 3);
  for (size_t i = 0; i < contents.size(); ++i) {
    inMemory.records.push_back(contents[i]);
    fromFiles.records.push_back(FileRecord("part" + std::to_string(i), contents[i]));
    inMemory.records.push_back({1, 2, 3});
    fromFiles.records.push_back({1, 2, 3});
  }
  const std::vector<uint8_t> stub = Pattern(700, 4);
  for (uint32_t flags : {0u, uint32_t{DBF_NO_CRC}}) {
    inMemory.flags = fromFiles.flags = flags;
    const std::vector<uint8_t> expected = BuildInstaller(stub, inMemory);
    EXPECT_EQ(BuildInstaller(stub, fromFiles), expected) << flags;
    WriteInstallerFile(Path("setup.exe"), stub, fromFiles, true);
    EXPECT_EQ(ReadFileBytes(Path("setup.exe")), expected) << flags;
    EXPECT_NE(fs::status(Path("setup.exe")).permissions() & fs::perms::owner_exec, fs::perms::none);

    // Without a stub: the data block alone, its CRC over the block.
    std::vector<uint8_t> block = WriteDataBlock(inMemory);
    FillStandaloneCrc(block);
    WriteInstallerFile(Path("setup.dat"), {}, fromFiles, false);
    EXPECT_EQ(ReadFileBytes(Path("setup.dat")), block) << flags;
  }
  EXPECT_EQ(fromFiles.records[0].Contents(), contents[0]);
}

// A file that differs from what it was when its record was made fails the
// build with its name; the output file already there is kept as it was and
// no temporary file is left.
TEST_F(FileRecords, FileChangedWhileBuildingFailsTheBuild) {
  const std::vector<uint8_t> original = Pattern(1200000, 5);
  struct Change {
    const char* what;
    std::vector<uint8_t> now;  // empty with `removed`
    bool removed;
    const char* message;
  };
  std::vector<uint8_t> oneByte = original;
  oneByte[1100000] ^= 1;
  const std::vector<Change> changes = {
      {"shorter", std::vector<uint8_t>(original.begin(), original.end() - 1), false,
       "changed while the installer was being built"},
      {"longer", Pattern(1200001, 5), false, "changed while the installer was being built"},
      {"one byte", oneByte, false, "changed while the installer was being built"},
      {"removed", {}, true, "cannot open"},
  };
  for (const Change& change : changes) {
    DataBlockInput input;
    input.scriptImage = Pattern(100, 6);
    input.records = {{4, 5}, FileRecord("payload.bin", original)};  // last: checked at the end
    if (change.removed) {
      fs::remove(Path("payload.bin"));
    } else {
      WriteBytes("payload.bin", change.now);
    }
    WriteBytes("setup.exe", {'o', 'l', 'd'});
    const size_t before = FilesInFolder();
    try {
      WriteInstallerFile(Path("setup.exe"), Pattern(600, 7), input, true);
      ADD_FAILURE() << change.what << ": built";
    } catch (const IoError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(Path("payload.bin")), std::string::npos) << message;
      EXPECT_NE(message.find(change.message), std::string::npos) << message;
    }
    EXPECT_EQ(ReadFileBytes(Path("setup.exe")), (std::vector<uint8_t>{'o', 'l', 'd'}))
        << change.what;
    EXPECT_EQ(FilesInFolder(), before) << change.what << ": a temporary file was left";
    EXPECT_THROW(BuildInstaller(Pattern(600, 7), input), IoError) << change.what;
  }
}

// A description's files are read when the installer is written, not when
// the description is: what is loaded holds their sizes, and a file changed
// in between is caught.
TEST_F(FileRecords, DescriptionFilesAreReadWhenWritten) {
  fs::create_directories(dir_ + "/app");
  WriteBytes("app/a.bin", Pattern(5000, 8));
  WriteBytes("app/b.bin", Pattern(5000, 8));  // the same contents: one record
  const DataBlockInput input =
      Load("[[section]]\nname = \"S\"\n[[files]]\nsource = \"app\"\nsection = \"S\"\n");
  ASSERT_EQ(input.records.size(), 1u);
  EXPECT_EQ(input.records[0].size(), 5000u);
  EXPECT_EQ(input.records[0].Contents(), Pattern(5000, 8));
  WriteBytes("app/a.bin", Pattern(5000, 9));
  EXPECT_THROW(WriteInstallerFile(Path("setup.exe"), Pattern(600, 7), input, true), IoError);
  EXPECT_FALSE(fs::exists(Path("setup.exe")));
}

}  // namespace
}  // namespace kiln::builder
