// The TOML description's `code` entry: assembly text whose labels the
// callbacks, pages, sections and [[instruction]]s name.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "builder/data_block.h"
#include "builder/inspect.h"
#include "builder/project.h"
#include "format/datablock_format.h"
#include "format/opcodes.h"
#include "tests/native/builder_asm_support.h"
#include "tests/native/builder_project_support.h"

namespace kiln::builder {
namespace {

using BuilderAsmProject = ProjectFolder;

TEST_F(BuilderAsmProject, CodeLabelsAreNamedEverywhere) {
  const DataBlockInput input = Load(R"(
code = '''
; callbacks
init:
  call helper                          ; an [[instruction]] label
  return
check:
  if_file_exists "$INSTDIR\app.exe" next bad
  return
bad:
  abort L:23

main:
  create_dir $INSTDIR 1
  extract_file 0 "$INSTDIR\readme.txt" readme
  write_reg HKLM "Software\Kiln" "Blob" blob 3 3
  return
'''

[installer.callbacks]
init = "init"
verify_dir = "check"

[[page]]
kind = "directory"
leave = "check"
pre = "helper"

[[section]]
name = "Main"
code = "main"

[[record]]
name = "readme"
text = "hello"

[[record]]
name = "blob"
text = "\u0001\u0002"

[[instruction]]
label = "helper"
op = "OP_JUMP"
params = [{ target = "bad" }]
)");
  asm_test::Image image{{input.scriptImage}, {}};
  auto code = image.Code();
  ASSERT_EQ(code.size(), 10u);
  // [[instruction]]s come first, then the code text.
  EXPECT_EQ(code[0].opcode, OP_JUMP);
  EXPECT_EQ(code[0].p[0], 6);  // bad: instruction 5
  EXPECT_EQ(code[1].opcode, OP_CALL);
  EXPECT_EQ(code[1].p[0], 1);  // helper: instruction 0
  EXPECT_EQ(code[3].p[2], 6);
  EXPECT_EQ(code[7].opcode, OP_EXTRACT_FILE);
  EXPECT_EQ(code[7].p[2], static_cast<int32_t>(RecordPosition(input.records, 0)));
  EXPECT_EQ(code[8].p[3], static_cast<int32_t>(RecordPosition(input.records, 1)));
  EXPECT_NE(code[8].p[3], 0);

  ScriptHeader header;
  memcpy(&header, input.scriptImage.data(), sizeof header);
  EXPECT_EQ(header.callbacks[CB_INIT], 1);
  EXPECT_EQ(header.callbacks[CB_VERIFY_DIR], 3);
  PageRecord page;
  memcpy(&page, &input.scriptImage.at(image.BlockOffset(BLOCK_PAGES)), sizeof page);
  EXPECT_EQ(page.preCode, 0);
  EXPECT_EQ(page.leaveCode, 3);
  SectionRecord section;
  memcpy(&section, &input.scriptImage.at(image.BlockOffset(BLOCK_SECTIONS)), 24);
  EXPECT_EQ(section.codeStart, 6);
  EXPECT_EQ(section.instructionCount, 3);  // up to the return

  // `kiln inspect` lists the code as text.
  DataBlockInput bare = input;
  bare.flags |= DBF_NO_CRC;
  std::ostringstream report;
  EXPECT_TRUE(Inspect(WriteDataBlock(bare), report)) << report.str();
  EXPECT_NE(report.str().find("; callback init\nL1:\n  call L0\n"), std::string::npos)
      << report.str();
  EXPECT_NE(report.str().find("  if_file_exists \"$INSTDIR\\app.exe\" next L5\n"),
            std::string::npos)
      << report.str();
}

TEST_F(BuilderAsmProject, ErrorsNameTheLineOfTheFile) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // Code that starts on the line after the quotes, or on their line.
      {"# one\ncode = '''\nreturn\n  frob\n'''\n",
       "input.toml:4: code: column 3: unknown operation"},
      {"code = '''return\n  frob\n'''\n", "input.toml:2: code: column 3: unknown operation"},
      {"\n\ncode = \"\"\"\n  jump x\n\"\"\"\n",
       "input.toml:4: code: column 8: unknown label \"x\""},
      {"code = \"jump 1 2\"\n", "input.toml:1: code: column 8: jump takes at most 1 operands"},
      {"code = 5\n", "input.toml:1: code: expected the code as a string"},
      // Language strings the tables do not hold.
      {"code = '''\n\n  abort L:36\n'''\n",
       "input.toml:3: code: column 9: names language string 36"},
      {"code = '''\n  log_text \"$(L:40)\"\n'''\n[[language]]\nstrings = []\n",
       "input.toml:2: code: column 12: names language string 40, but the language tables hold 36"},
      // Labels between the two forms of code.
      {"code = 'a: return'\n[[instruction]]\nlabel = \"a\"\nop = 26\n",
       "label \"a\" defined twice"},
      {"code = 'return'\n[[section]]\ncode = \"nolabel\"\n", "no instruction has the label"},
      {"code = 'extract_file 0 \"x\" nosuch'\n", "unknown record nosuch"},
  };
  ExpectRefused(cases);
}

// The example ships its code as text; it builds the same image as the
// [[instruction]] form it replaced.
TEST_F(BuilderAsmProject, ExampleCodeMatchesInstructionTables) {
  const DataBlockInput example = LoadProject(KILN_EXAMPLES_DIR "/minimal.toml");
  std::ifstream in(KILN_EXAMPLES_DIR "/minimal.toml");
  std::string toml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t begin = toml.find("code = '''");
  const size_t end = toml.find("'''\n", begin + 10);
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  toml.erase(begin, end + 4 - begin);
  toml += R"(
[[instruction]]
label = "init"
op = "OP_RETURN"

[[instruction]]
label = "main"
op = "OP_CREATE_DIR"
params = ["$INSTDIR", 1]

[[instruction]]
op = "OP_EXTRACT_FILE"
params = [0x5000190, "$INSTDIR\\readme.txt", { record = "readme" }, -1, -1, "Cannot write $0."]

[[instruction]]
op = "OP_RETURN"
)";
  std::ofstream(dir_ + "/minimal-license.txt")
      << std::ifstream(KILN_EXAMPLES_DIR "/minimal-license.txt").rdbuf();
  const DataBlockInput tables = Load(toml);
  EXPECT_EQ(example.scriptImage, tables.scriptImage);
}

}  // namespace
}  // namespace kiln::builder
