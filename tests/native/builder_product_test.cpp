// [product]: the list entry and the uninstaller written by a hidden section
// after every other one, the per-machine settings made before any code
// runs, the defaults it gives the installer, the uninstaller generated from
// what the tables install, and the descriptions it refuses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "builder/data_block.h"
#include "builder/default_language.h"
#include "builder/disassembler.h"
#include "builder/inspect.h"
#include "builder/product.h"
#include "builder/removal_code.h"
#include "builder/uninstaller.h"
#include "script/script_image.h"
#include "tests/native/builder_project_support.h"

namespace kiln::builder {
namespace {

class BuilderProduct : public ProjectFolder {
 protected:
  // What `kiln inspect` says of the bare block.
  static std::string Inspected(DataBlockInput input) {
    input.flags |= DBF_NO_CRC;  // a bare block: no stub for the CRC to cover
    std::ostringstream out;
    EXPECT_TRUE(Inspect(WriteDataBlock(input), out)) << out.str();
    return out.str();
  }
  static void ExpectHas(const std::string& text, const std::string& part) {
    EXPECT_NE(text.find(part), std::string::npos) << "no \"" << part << "\" in\n" << text;
  }

  const std::vector<uint8_t> stub_ = std::vector<uint8_t>(700, 0x4D);
};

constexpr char kListKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Example";

TEST_F(BuilderProduct, MachineProductWritesItsEntryAfterEverySection) {
  Write("a.txt", "a");
  const DataBlockInput input = Load(R"(
code = '''
own_init:
  log_text "own"
  return
'''
[installer.callbacks]
init = "own_init"
[product]
name = "Example"
version = "1.0"
publisher = "Example Makers"
url = "https://example.com"
display_icon = "$INSTDIR\\app.exe"
[[section]]
name = "Main"
[[files]]
source = "a.txt"
)",
                                    &stub_);
  const std::string code = Disassemble(input.scriptImage);
  // The init callback makes the install per-machine, then runs the
  // description's own.
  const size_t init = code.find("; callback init\nL");
  ASSERT_NE(init, std::string::npos) << code;
  EXPECT_EQ(code.substr(code.find('\n', code.find(":\n", init)) + 1),
            "  set_flag allUsers 1\n  call L0\n  return\n");
  const std::string write = std::string("  write_reg HKLM \"") + kListKey;
  for (const std::string& line :
       {write + "\" \"DisplayName\" \"Example\" 1 1", write + "\" \"DisplayVersion\" \"1.0\" 1 1",
        write + "\" \"Publisher\" \"Example Makers\" 1 1",
        write + "\" \"URLInfoAbout\" \"https://example.com\" 1 1",
        write + "\" \"InstallLocation\" $INSTDIR 1 1",
        write + "\" \"UninstallString\" \"$\"$INSTDIR\\uninstall.exe$\"\" 1 1",
        write + "\" \"QuietUninstallString\" \"$\"$INSTDIR\\uninstall.exe$\" /S\" 1 1",
        write + "\" \"DisplayIcon\" \"$INSTDIR\\app.exe\" 1 1", write + "\" \"NoModify\" 1 4 4",
        write + "\" \"NoRepair\" 1 4 4", write + "\" \"EstimatedSize\" 1 4 4"})
    ExpectHas(code, line + "\n");
  // The patch list and the block the uninstaller is written from.
  // written into the folder, made first when missing; a failed write (its
  // error counted) aborts before the entry is written.
  ExpectHas(code,
            "  if_file_exists $INSTDIR L7\n  create_dir $INSTDIR\nL7:\n"
            "  stack $0\n  stack $1\n  get_flag $0 errorCount\n"
            "  write_uninstaller \"$INSTDIR\\uninstall.exe\" 5 4\n"
            "  get_flag $1 errorCount\n  int_compare $0 $1 L16 L13 L13\n"
            "L13:\n  stack $1 1\n  stack $0 1\n  abort \"$(L:16)$INSTDIR\\uninstall.exe\"\n"
            "L16:\n  stack $1 1\n  stack $0 1\n  write_reg HKLM");
  ASSERT_EQ(input.records.size(), 3u);
  EXPECT_EQ(input.records[1].Contents(), PatchRecord({}));

  const std::string report = Inspected(input);
  ExpectHas(report, "section 1: \"\", name ref 0, types 0xFFFFFFFF, flags 0x00000011");
  ExpectHas(report, "installDirRegRoot      0x80000002");
  ExpectHas(report, std::string("\"") + kListKey + "\"");
  ExpectHas(report, "\"InstallLocation\"");
  ExpectHas(report, "defaultInstallDir      ");
  ExpectHas(report, "\"$PROGRAMFILES\\Example\"");
  ExpectHas(report, "     0  \"Example Installer\"\n     1  \"Example Setup\"\n");
}

// Per user: the current user's keys and folders, no init code; what
// [installer] and the language tables give stays theirs.
TEST_F(BuilderProduct, UserProductAndTheDescriptionsOwnSettings) {
  const std::string product = "[product]\nname = \"Example\"\nscope = \"user\"\n";
  const DataBlockInput plain = Load(product, &stub_);
  const std::string report = Inspected(plain);
  ExpectHas(report, "installDirRegRoot      0x80000001");
  ExpectHas(report, "\"$LOCALAPPDATA\\Programs\\Example\"");
  ExpectHas(report, "callbacks              -1 -1");
  ExpectHas(Disassemble(plain.scriptImage), std::string("write_reg HKCU \"") + kListKey);

  const DataBlockInput own = Load(product +
                                      "[installer]\ndefault_install_dir = \"C:\\\\Mine\"\n"
                                      "[installer.install_dir_registry]\nroot = \"HKCU\"\n"
                                      "key = \"Software\\\\Mine\"\nvalue = \"Dir\"\n"
                                      "[[language]]\nstrings = [\"Own Installer\"]\n",
                                  &stub_);
  const std::string ownReport = Inspected(own);
  ExpectHas(ownReport, "\"C:\\Mine\"");
  ExpectHas(ownReport, "\"Software\\Mine\"");
  ExpectHas(ownReport, "     0  \"Own Installer\"\n     1  \"Example Setup\"\n");

  // A hand-written uninstaller in place of the generated one.
  Write("own.toml", "code = '''\n  delete_file \"$INSTDIR\\a.txt\" 0\n  return\n'''\n");
  const DataBlockInput handWritten =
      Load(product + "uninstaller_description = \"own.toml\"\n", &stub_);
  DataBlockInput uninstaller = LoadProject(dir_ + "/own.toml");
  uninstaller.flags |= DBF_UNINSTALLER;
  ASSERT_EQ(handWritten.records.size(), 2u);
  EXPECT_EQ(handWritten.records[1].Contents(), UninstallerRecord(stub_, {}, uninstaller));
}

// The uninstaller: per-machine settings, the removal, then the list
// entry, itself and the installation folder when empty; a caption in
// each table whose code page holds the name.
TEST_F(BuilderProduct, GeneratedUninstallerRemovesThenCleansUp) {
  Product product;
  product.name = "\"测试\"";
  product.writtenName = "测试";
  product.key = "Example";
  product.uninstaller = "remove.exe";
  UninstallerLanguage english{{}, 1252}, chinese{{}, 936};
  english.spec.strings = chinese.spec.strings = DefaultLanguageStrings();
  chinese.spec.languageId = 2052;
  const std::vector<uint8_t> image = UninstallerImage(
      product, {"  delete_file \"$INSTDIR\\a.txt\" 4", "  remove_dir \"$INSTDIR\\sub\" 1"},
      {english, chinese});
  ASSERT_TRUE(ValidateScriptImage(image.data(), static_cast<uint32_t>(image.size())));
  const std::string code = Disassemble(image);
  ExpectHas(code,
            "  set_flag allUsers 1\n"
            "  delete_file \"$INSTDIR\\a.txt\" DELETE_AT_REBOOT\n"
            "  remove_dir \"$INSTDIR\\sub\" DELETE_DIRECTORY\n"
            "  delete_reg 0 HKLM \"" +
                std::string(kListKey) +
                "\" \"\" 1\n"
                "  delete_file \"$INSTDIR\\remove.exe\" DELETE_AT_REBOOT\n"
                "  remove_dir $INSTDIR DELETE_DIRECTORY\n"
                "  return\n");
  std::ostringstream report;
  DataBlockInput uninstaller;
  uninstaller.flags = DBF_UNINSTALLER | DBF_NO_CRC;
  uninstaller.scriptImage = image;
  const std::vector<uint8_t> block = WriteDataBlock(uninstaller);
  ASSERT_TRUE(Inspect(block, report)) << report.str();
  ExpectHas(report.str(), "language 0: id 1033");
  // The pages' texts are language strings after the built-in ones, in
  // each table's words; 1252 cannot hold the name, so the English table
  // keeps its own title and the page text that names no product.
  ExpectHas(report.str(), "caption language string 37");
  ExpectHas(report.str(), "     1  \"Kiln Setup\"\n");
  ExpectHas(report.str(), "    38  \"The program will be removed from this computer.");
  ExpectHas(report.str(), "    41  \"Uninstall\"\n");
  ExpectHas(report.str(), "     1  \"\xB2\xE2\xCA\xD4 \xD0\xB6\xD4\xD8\"\n");  // 测试 卸载
  ExpectHas(report.str(), "    41  \"\xD0\xB6\xD4\xD8\"\n");                   // 卸载
}

// Files in the reverse of their order, registry values, keys left empty
// (deepest first, never a top-level one), folders left empty (deepest
// first, never a bare variable or $INSTDIR).
TEST(RemovalCode, RemovesInTheOrderThatEmptiesFolders) {
  RemovalCode removal;
  removal.Folder("\"$INSTDIR\\lib\\deep\"");
  removal.File("\"$INSTDIR\\lib\\deep\\a.dll\"");
  removal.File("\"$INSTDIR\\b.txt\"");
  removal.File("\"$INSTDIR\\b.txt\"");
  removal.Folder("\"$SMPROGRAMS\\Example\"");
  removal.Folder("\"$DESKTOP\"");
  removal.File("\"$DESKTOP\\Example.lnk\"");
  removal.RegistryValue("HKCU", "\"Software\\Example\\Settings\"", "\"Path\"");
  removal.RegistryValue("HKCU", "\"Run\"", "\"Example\"");
  const std::vector<std::string> expected = {
      "  delete_file \"$DESKTOP\\Example.lnk\" 4",
      "  delete_file \"$INSTDIR\\b.txt\" 4",
      "  delete_file \"$INSTDIR\\lib\\deep\\a.dll\" 4",
      "  delete_reg 0 HKCU \"Software\\Example\\Settings\" \"Path\" 0",
      "  delete_reg 0 HKCU \"Run\" \"Example\" 0",
      "  enum_reg $0 HKCU \"Software\\Example\\Settings\" 0 0",
      "  strcmp $0 \"\" 0 r_keep_0",
      "  enum_reg $0 HKCU \"Software\\Example\\Settings\" 0 1",
      "  strcmp $0 \"\" 0 r_keep_0",
      "  delete_reg 0 HKCU \"Software\\Example\\Settings\" \"\" 3",
      "r_keep_0:",
      "  enum_reg $0 HKCU \"Software\\Example\" 0 0",
      "  strcmp $0 \"\" 0 r_keep_1",
      "  enum_reg $0 HKCU \"Software\\Example\" 0 1",
      "  strcmp $0 \"\" 0 r_keep_1",
      "  delete_reg 0 HKCU \"Software\\Example\" \"\" 3",
      "r_keep_1:",
      "  remove_dir \"$INSTDIR\\lib\\deep\" 1",
      "  remove_dir \"$SMPROGRAMS\\Example\" 1",
      "  remove_dir \"$INSTDIR\\lib\" 1",
  };
  EXPECT_EQ(removal.Lines("r_"), expected);
}

TEST_F(BuilderProduct, BadProductsNameTheirProblem) {
  Write("own-uninstall.toml", "[product]\nname = \"Inner\"\n");
  ExpectRefused(
      {
          {"[product]\nversion = \"1\"\n", "input.toml:1: product.name: expected a text"},
          {"[product]\nname = \"\"\n", "product.name: expected a name"},
          {"[product]\nname = \"A\"\nscope = \"everyone\"\n",
           "input.toml:3: product.scope: expected machine or user"},
          {"[product]\nname = \"A\"\nkey = \"a\\\\b\"\n", "product.key: expected a registry key"},
          {"[product]\nname = \"A\"\nuninstaller = \"sub/u.exe\"\n",
           "product.uninstaller: expected a file name"},
          {"[product]\nname = \"A\"\nnmae = \"B\"\n", "product.nmae: unknown field"},
          {"[product]\nname = \"A\"\nuninstaller_description = \"own-uninstall.toml\"\n",
           "an uninstaller's description has no [product]"},
          {"[product]\nname = \"A\"\nuninstaller_description = \"missing.toml\"\n", "missing.toml"},
          {"[product]\nname = \"A\"\nversion = \"$BAD\"\n", "product.version: column 1"},
      },
      &stub_);
  // The uninstaller's block depends on the stub.
  ExpectRefused({{"[product]\nname = \"A\"\n", "build an installer (kiln build)"}});
}

}  // namespace
}  // namespace kiln::builder
