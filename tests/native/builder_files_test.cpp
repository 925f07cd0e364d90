// [[files]] tables: the files a source names, one record per distinct
// content, the folders created, each file's stored time, the section's
// size, and the section's own code called after its files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <stdio.h>

#include <string>

#include "builder/data_block.h"
#include "builder/disassembler.h"
#include "builder/file_sources.h"
#include "builder/project.h"
#include "format/script_image.h"
#include "tests/native/builder_project_support.h"
#include "tests/native/image_reader.h"

namespace kiln::builder {
namespace {

// Builds projects from real files in the scratch folder. The ImageReader helpers read from
// `bytes`, so a test must store the script image there before it calls BlockOffset or I32.
class BuilderFiles : public ProjectFolder, protected test::ImageReader {
 protected:
  // Writes `text` to `name` (folders made as needed) with the given
  // modification time in Unix seconds.
  void Put(const std::string& name, const std::string& text, time_t seconds = 1700000000) {
    // The path has at least the slash added here, so cutting at the last one leaves a folder name.
    const std::string path = dir_ + "/" + name;
    (void)!system(("mkdir -p '" + path.substr(0, path.find_last_of('/')) + "'").c_str());
    // Writing sets the modification time to now, so the wanted time can only be set afterwards.
    Write(name, text);
    // The first entry is the access time, the second the modification time. The extra 5,000,000 ns
    // (5 ms) show whether the part below a second is kept.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 5000000}};
    // A failed ASSERT leaves only Put; the test itself runs on, marked as failed.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
};

TEST_F(BuilderFiles, FoldersAndGlobsBecomeRecordsAndCode) {
  Put("app/tool.exe", "TOOL");
  Put("app/readme.txt", "same");
  Put("app/docs/copy.txt", "same");
  Put("extra/a/one.dat", std::string(1500, 'x'));
  Put("extra/a/b/two.dat", "2");
  Put("extra/skip.txt", "no");
  // The second table names no section, which is allowed because the description has just one named
  // section.
  DataBlockInput input = Load(R"(
code = '''
main:
  log_text "own"
  return
'''
[[files]]
source = "app"
section = "Main"
[[files]]
source = "extra/**/*.dat"
destination = "$INSTDIR\\data"
overwrite = "newer"
[[section]]
name = "Main"
flags = ["selected"]
code = "main"
size_kb = 10
)");
  // The distinct contents are "TOOL", "same", the 1500 bytes and "2"; skip.txt does not match the
  // pattern.
  EXPECT_EQ(input.records.size(), 4u) << "readme.txt and copy.txt share one record";
  const std::string code = Disassemble(input.scriptImage);
  // 1700000000 s after 1970 as a FILETIME, plus the 5 ms of the time.
  const uint64_t time = (1700000000ull + 11644473600ull) * 10000000ull + 50000;
  char stamp[32];
  // The code shows the 64-bit time as two 32-bit halves, the low one first.
  snprintf(stamp, sizeof stamp, "0x%X 0x%X", unsigned(time), unsigned(time >> 32));
  // Every file goes where the last create_dir points, each folder once.
  const std::string expected =
      "  create_dir $INSTDIR 1\n"
      "  extract_file OVERWRITE_ALWAYS|PROMPT_SKIP_WHEN_SILENT \"readme.txt\" 0 " +
      std::string(stamp) + " \"Cannot write $0.";
  EXPECT_NE(code.find(expected), std::string::npos) << expected << "\n" << code;
  // "newer" in the description becomes OVERWRITE_IF_OLDER, seen from the file already there. The
  // folders matched by ** are kept below the destination, without "extra" itself.
  for (const std::string& line : {
           // The 8 is the record's position: readme.txt comes first at 0 and takes a 4-byte length
           // word and 4 bytes. copy.txt has the same contents and so names position 0 again.
           std::string("\"tool.exe\" 8 "),
           std::string("  create_dir \"$INSTDIR\\docs\" 1\n  extract_file "
                       "OVERWRITE_ALWAYS|PROMPT_SKIP_WHEN_SILENT \"copy.txt\" 0 "),
           std::string("  create_dir \"$INSTDIR\\data\\a\" 1\n  extract_file "
                       "OVERWRITE_IF_OLDER|PROMPT_SKIP_WHEN_SILENT \"one.dat\""),
           std::string("  create_dir \"$INSTDIR\\data\\a\\b\" 1\n  extract_file "
                       "OVERWRITE_IF_OLDER|PROMPT_SKIP_WHEN_SILENT \"two.dat\""),
           std::string("  call L0\n  return\n"),
       }) {
    EXPECT_NE(code.find(line), std::string::npos) << line << "\n" << code;
  }
  // The search starts at copy.txt, after the docs folder was entered. Files directly in $INSTDIR
  // must all come before that, or the folder would have to be set again.
  EXPECT_EQ(code.find("create_dir $INSTDIR 1", code.find("copy.txt")), std::string::npos)
      << "no folder twice";
  EXPECT_EQ(code.find("skip.txt"), std::string::npos);
  // Sizes are rounded up to whole KB file by file, so 1500 bytes count as 2, and copy.txt counts
  // although it shares its record.
  bytes = input.scriptImage;
  // 10 given + 1 + 1 + 1 (app) + 2 (1500 bytes) + 1.
  EXPECT_EQ(I32(BlockOffset(BLOCK_SECTIONS) + 20), 16);
}

TEST_F(BuilderFiles, BadTablesNameTheirProblem) {
  // The folder exists so that the cases naming "app" fail for the reason they test and not for a
  // missing source.
  Put("app/a.txt", "a");
  ExpectRefused({
      {"[[files]]\nsource = \"nothing/*.txt\"\n[[section]]\nname = \"S\"\n",
       "input.toml:2: [[files]] 0.source: \"nothing/*.txt\" matches no file"},
      {"[[files]]\nsource = \"app\"\nsection = \"T\"\n[[section]]\nname = \"S\"\n",
       "input.toml:3: [[files]] 0.section: no [[section]] is named \"T\""},
      {"[[files]]\nsource = \"app\"\n[[section]]\nname = \"S\"\n[[section]]\nname = \"T\"\n",
       "name the section this belongs to: the description has 2 named sections"},
      {"[[files]]\nsource = \"app\"\noverwrite = \"sometimes\"\n[[section]]\nname = \"S\"\n",
       "expected always, never, try, newer or different"},
      {"[[files]]\nsource = \"app\"\ndestination = \"$NOWHERE\"\n[[section]]\nname = \"S\"\n",
       "input.toml:3: [[files]] 0.destination"},
  });
}

// Shortcuts, registry values and programs run after the section's files,
// before its own code.
TEST_F(BuilderFiles, ShortcutsRegistryAndRunsFollowTheFiles) {
  Put("app/a.txt", "a");
  // None of these tables names a section; they all go to "Main", the only one. It has no code of
  // its own, so the expected code ends in a plain return.
  DataBlockInput input = Load(R"(
[[files]]
source = "app"
[[shortcut]]
path = "$SMPROGRAMS\\Example\\A.lnk"
target = "$INSTDIR\\a.txt"
description = 'The "a" file'
icon_index = 2
show = "maximized"
[[registry]]
root = "SHCTX"
key = "Software\\Example"
name = "Path"
value = "$INSTDIR"
[[registry]]
root = "HKLM"
key = "Software\\Example"
name = "Count"
type = "dword"
value = 0xFFFFFFFF
[[registry]]
root = "HKCU"
key = "Software\\Example"
name = "Blob"
type = "binary"
value = "01 ff 7A"
[[run]]
program = "$INSTDIR\\a.exe"
arguments = "/quiet"
wait = true
[[section]]
name = "Main"
)");
  const std::string code = Disassemble(input.scriptImage);
  // Icon 2, shown maximised (3): 0x302; the blob is the record after a.txt.
  const std::string expected =
      "  create_dir \"$SMPROGRAMS\\Example\"\n"
      "  create_shortcut \"$SMPROGRAMS\\Example\\A.lnk\" \"$INSTDIR\\a.txt\" \"\" \"\" 770 "
      "\"The $\"a$\" file\"\n"
      "  write_reg SHCTX \"Software\\Example\" \"Path\" $INSTDIR 1 1\n"
      "  write_reg HKLM \"Software\\Example\" \"Count\" -1 4 4\n"
      "  write_reg HKCU \"Software\\Example\" \"Blob\" 5 3 3\n"
      "  exec \"$\"$INSTDIR\\a.exe$\" /quiet\" none 1\n"
      "  return\n";
  // 770 is 3 * 256 + 2. The blob's position is 5, after a.txt's length word and single byte, and
  // the dword 0xFFFFFFFF is shown as the signed number -1.
  EXPECT_NE(code.find(expected), std::string::npos) << expected << "\n" << code;
  ASSERT_EQ(input.records.size(), 2u);
  // A binary value is stored as a record of its own; the spaces and the mixed case of its hex
  // digits make no difference.
  EXPECT_EQ(input.records[1].Contents(), (std::vector<uint8_t>{0x01, 0xFF, 0x7A}));
}

TEST_F(BuilderFiles, BadInstallTablesNameTheirProblem) {
  // Each case ends with one valid section, so its absence cannot be the error found. Being last,
  // it leaves the line numbers in the messages as they are.
  const std::string section = "[[section]]\nname = \"S\"\n";
  // The dword case uses 0x100000000, one more than the largest 32-bit value, and "012" leaves a
  // digit without its partner.
  ExpectRefused({
      {"[[shortcut]]\ntarget = \"x\"\n" + section, "[[shortcut]] 0.path: expected a text"},
      {"[[shortcut]]\npath = \"a\"\ntarget = \"b\"\nshow = \"huge\"\n" + section,
       "expected normal, maximized or minimized"},
      {"[[registry]]\nroot = \"HKXX\"\nkey = \"k\"\nvalue = \"v\"\n" + section,
       "input.toml:2: [[registry]] 0.root: expected HKCR"},
      {"[[registry]]\nroot = \"HKCU\"\nkey = \"k\"\ntype = \"qword\"\nvalue = 1\n" + section,
       "expected string, expand, dword or binary"},
      {"[[registry]]\nroot = \"HKCU\"\nkey = \"k\"\ntype = \"binary\"\nvalue = \"0g\"\n" + section,
       "expected hex digits"},
      {"[[registry]]\nroot = \"HKCU\"\nkey = \"k\"\ntype = \"binary\"\nvalue = \"012\"\n" + section,
       "an odd number of hex digits"},
      {"[[registry]]\nroot = \"HKCU\"\nkey = \"k\"\ntype = \"dword\"\nvalue = 0x100000000\n" +
           section,
       "does not fit 32 bits"},
      {"[[registry]]\nroot = \"HKCU\"\nkey = \"k\"\n" + section, "give the value"},
      {"[[run]]\nprogram = \"$BAD\"\n" + section, "[[run]] 0.program: column 1"},
  });
}

// The same description and files give the same data block, byte for byte.
TEST_F(BuilderFiles, SameInputGivesTheSameBytes) {
  // The files are made out of name order, and a.txt and b.txt share their contents, so both the
  // order of files and the sharing of records have to come out alike.
  Put("app/b.txt", "b");
  Put("app/a/c.txt", "c");
  Put("app/a.txt", "b");
  const std::string toml =
      "[[files]]\nsource = \"app\"\n[[registry]]\nroot = \"HKCU\"\nkey = \"k\"\n"
      "type = \"binary\"\nvalue = \"0102\"\n[[section]]\nname = \"S\"\n";
  // Each Load reads the folder anew and each block is compressed anew, so nothing that varies
  // between two runs may reach the bytes.
  const std::vector<uint8_t> first = WriteDataBlock(Load(toml));
  const std::vector<uint8_t> second = WriteDataBlock(Load(toml));
  EXPECT_EQ(first, second);
}

TEST(BuilderGlob, PatternsMatchNamesAndFolders) {
  const struct {
    const char* pattern;
    const char* path;
    bool matches;
  } cases[] = {
      {"*.txt", "a.txt", true},        {"*.txt", "d/a.txt", false}, {"**/*.txt", "a.txt", true},
      {"**/*.txt", "d/e/a.txt", true}, {"d/**", "d/e/f", true},     {"d/**/x", "d/x", true},
      {"?.dat", "a.dat", true},        {"?.dat", "ab.dat", false},  {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GlobMatches(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
}

}  // namespace
}  // namespace kiln::builder
