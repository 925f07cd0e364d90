// The TOML description as the library reads it: every field lands where
// the image or the block needs it.
#include <gtest/gtest.h>

#include <string>

#include "builder/project.h"
#include "builder/uninstaller.h"
#include "format/datablock_format.h"
#include "format/opcodes.h"
#include "format/script_image.h"
#include "tests/native/builder_project_support.h"
#include "tests/native/image_reader.h"

namespace kiln::builder {
namespace {

// A test puts the image it loaded into `bytes` and reads its fields.
class BuilderProject : public ProjectFolder, protected test::ImageReader {};

TEST_F(BuilderProject, FieldsLandInTheImageAndBlock) {
  Write("payload.bin", std::string("\x01\x02\x03", 3));
  Write("license.rtf", "{\\rtf1 hi}");
  DataBlockInput input = Load(R"(
[installer]
silent = true
no_crc = true
dictionary_size = 65536
flags = ["auto_close", "tree_read_only"]
default_install_dir = "$[F:0x26,0x26]\\App"
install_types = ["Full", { lang = 2 }]
custom_install_type = "Custom"
background = { top = 0x112233, bottom = 0x445566, text = 0xFFFFFF, font = [0xF0, 0xFF] }
list_colors = { back = 0x000000, text = 0x00FF00 }
callbacks = { init = "init", verify_dir = 2 }

[installer.install_dir_registry]
root = "HKCU"
key = "Software\\$App"
value = "Dir"

[[language]]
id = 1031
right_to_left = true
strings = ["Marke", "Installation"]

[[page]]
kind = "license"
license_file = "license.rtf"
flags = ["next_enabled", "accept_control"]
leave = "init"

[[page]]
kind = "custom"
pre = "main"

[[section]]
name = "Main"
flags = ["selected"]
install_types = [0, 1]
code = "main"

[[section]]
name = "Extra"
code = "main"
instruction_count = 7

[[record]]
text = "first"

[[record]]
name = "payload"
file = "payload.bin"

[[instruction]]
label = "init"
op = "OP_RETURN"

[[instruction]]
label = "main"
op = "OP_EXTRACT_FILE"
params = [0, "$INSTDIR\\p.bin", { record = "payload" }, { var = "OUTDIR" }, { raw = "$$" }, -1]

[[instruction]]
op = "OP_INT_COMPARE"
params = [{ lang = 1 }, "x", { target = "end" }, { index = "main" }, 0xFFFFFFFF, 30]

[[instruction]]
label = "end"
op = 26
)");
  EXPECT_EQ(input.flags, DBF_SILENT | DBF_NO_CRC);
  EXPECT_EQ(input.dictionarySize, 65536u);
  ASSERT_EQ(input.records.size(), 2u);
  EXPECT_EQ(input.records[1].Contents(), std::vector<uint8_t>({1, 2, 3}));

  bytes = input.scriptImage;
  EXPECT_EQ(U32(0), HF_AUTO_CLOSE | HF_TREE_READ_ONLY);
  EXPECT_EQ(U32(68), 0x80000001u);
  EXPECT_EQ(String(U32(72)), "Software\\$App");  // raw
  EXPECT_EQ(U32(80), 0x112233u);
  EXPECT_EQ(U32(84), 0x445566u);
  EXPECT_EQ(U32(88), 0xFFFFFFu);
  EXPECT_EQ(I32(92), 0);
  EXPECT_EQ(I32(96), 0x00FF00);
  EXPECT_EQ(I32(108 + 4 * CB_INIT), 0);
  EXPECT_EQ(I32(108 + 4 * CB_VERIFY_DIR), 2);
  EXPECT_EQ(String(I32(148)), "Full");
  EXPECT_EQ(I32(148 + 4), -3);
  EXPECT_EQ(String(I32(148 + 4 * 32)), "Custom");
  EXPECT_EQ(String(I32(280)), "\xFE\x26\x26\\App");
  EXPECT_EQ(bytes[BlockOffset(BLOCK_BACKGROUND_FONT)], 0xF0);

  // Two strings given, the rest from the built-in table.
  EXPECT_EQ(U32(100), 10u + 4 * 36);
  const uint32_t table = BlockOffset(BLOCK_LANGUAGES);
  EXPECT_EQ(bytes[table] | bytes[table + 1] << 8, 1031);
  EXPECT_EQ(I32(table + 6), 1);
  EXPECT_EQ(String(I32(table + 14)), "Installation");
  EXPECT_EQ(String(I32(table + 10 + 4 * 21)), "Extract: ");

  const uint32_t pages = BlockOffset(BLOCK_PAGES);
  EXPECT_EQ(I32(pages), 102);
  EXPECT_EQ(U32(pages + 20), PF_NEXT_ENABLED | PF_ACCEPT_CONTROL);
  EXPECT_EQ(I32(pages + 16), 0);                          // leave = init
  EXPECT_EQ(String(I32(pages + 48)), "\x02{\\rtf1 hi}");  // SF_RTF, then the text
  EXPECT_EQ(I32(pages + 64), -1);                         // custom page: no dialog
  EXPECT_EQ(I32(pages + 64 + 8), 1);                      // pre = main

  const uint32_t sections = BlockOffset(BLOCK_SECTIONS);
  EXPECT_EQ(U32(sections + 4), 3u);
  EXPECT_EQ(U32(sections + 8), SF_SELECTED);
  EXPECT_EQ(I32(sections + 12), 1);
  EXPECT_EQ(I32(sections + 16), 2);  // up to the OP_RETURN
  EXPECT_EQ(I32(sections + 8216 + 16), 7);

  EXPECT_EQ(I32(BlockOffset(BLOCK_CODE) + 28), OP_EXTRACT_FILE);
  EXPECT_EQ(Param(1, 2), 9);  // after "first": 4 + 5 bytes
  EXPECT_EQ(Param(1, 3), VAR_OUTPUT_DIR);
  EXPECT_EQ(String(Param(1, 4)), "$$");
  EXPECT_EQ(Param(1, 5), -1);
  EXPECT_EQ(Param(2, 0), -2);
  EXPECT_EQ(Param(2, 2), 4);  // 1-based target of "end"
  EXPECT_EQ(Param(2, 3), 1);  // 0-based index of "main"
  EXPECT_EQ(Param(2, 4), -1);
  EXPECT_EQ(I32(BlockOffset(BLOCK_CODE) + 28 * 3), OP_RETURN);
}

TEST_F(BuilderProject, EmptyDescriptionGivesTheDefaults) {
  DataBlockInput input = Load("");
  EXPECT_EQ(input.flags, 0u);
  EXPECT_TRUE(input.records.empty());
  bytes = input.scriptImage;
  EXPECT_EQ(U32(80), 0xFFFFFFFFu);
  EXPECT_EQ(U32(4 + 8 * BLOCK_LANGUAGES + 4), 1u);
}

TEST_F(BuilderProject, ErrorsNameFileLineAndField) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[installer]\nflags = [\"auto_close\", \"fast\"]\n",
       "input.toml:2: installer.flags: unknown flag"},
      {"[[record]]\ntext = \"a\"\nfile = \"b\"\n",
       "[[record]] 0: give exactly one of file, text or uninstaller"},
      {"[[record]]\nname = \"a\"\ntext = \"\"\n[[record]]\nname = \"a\"\ntext = \"\"\n",
       "input.toml:5"},
      {"[[instruction]]\nop = \"OP_RETURN\"\nparams = [{ record = 0 }]\n", "only 0 records"},
      {"[[instruction]]\nlabel = \"a\"\nop = 26\n[[instruction]]\nlabel = \"a\"\nop = 26\n",
       "defined twice"},
      {"[installer.callbacks]\nnit = 0\n", "installer.callbacks.nit: unknown field"},
      {"[installer]\ncallbacks = { init = 5 }\n", "code index 5 is outside"},
      {"[installer.install_dir_registry]\nroot = \"HKXX\"\nkey = \"k\"\n", "input.toml:2"},
      {"[[page]]\nkind = \"directory\"\nlicense_file = \"x\"\n", "only license pages"},
      {"[[instruction]]\nop = \"OP_JUMP\"\nparams = [1, 2, 3, 4, 5, 6, 7]\n", "at most six"},
      {"[[page]]\nkind = \"directory\"\naccept = \"checkbox\"\n",
       "[[page]] 0.accept: only license pages have one"},
      {"[[page]]\nkind = \"license\"\naccept = \"both\"\n", "expected checkbox or radio"},
      {"[[page]]\nkind = \"license\"\naccept = \"radio\"\nparams = [0]\n",
       "give either params or accept"},
      {"[[page]]\nkind = \"license\"\naccept_text = \"Yes\"\n", "only pages with accept have one"},
      {"[[section]]\nname = \"a\"\n[[section]]\nname = \"g\"\nflags = [\"group_start\"]\n",
       "input.toml:3: [[section]] 1: group_start opens a group that no group_end closes"},
      {"[[section]]\nflags = [\"group_start\"]\n[[section]]\nflags = [\"group_end\"]\n"
       "[[section]]\nflags = [\"group_end\"]\n",
       "input.toml:5: [[section]] 2: group_end closes a group that is not open"},
  };
  ExpectRefused(cases);
}

// What builds but is likely a mistake is reported, with its place; what
// is meant is not.
TEST_F(BuilderProject, WarningsNameLikelyMistakes) {
  const std::pair<std::string, std::string> cases[] = {
      {"[[page]]\nkind = \"confirm\"\npage_text = \"Only $5.00 a month\"\n",
       "input.toml:3: [[page]] 0.page_text: \"$5.0\" reads variable 5; write $$ for a dollar sign"},
      {"[[language]]\nstrings = [\"a\", \"b\", \"Saves $1,500\"]\n", "\"$1,5\" reads variable 1"},
      {"code = '''\nmain:\n  log_text \"x\"\n'''\n[[section]]\ncode = \"main\"\n",
       "input.toml:6: [[section]] 0.code: the section's code reaches the end of the code without a "
       "return"},
      {"code = '''\n  write_reg HKCU \"k\" \"n\" \"5\" 1 4\n  return\n'''\n",
       "code instruction 0: write_reg of kind 1 stores registry type 4"},
      {"code = '''\n  message_box MB_YESNO \"Go on?\" 6 next\n  return\n'''\n",
       "code instruction 0: message_box has no silent answer, so an unattended /S run waits"},
      {"code = '''\n  extract_file OVERWRITE_IF_OLDER \"a\" 0\n  return\n'''\n[[record]]\ntext = "
       "\"x\"\n",
       "code instruction 0: extract_file's prompt for a file in use has no silent answer"},
      // Meant as written: no warning.
      {"[[page]]\nkind = \"confirm\"\npage_text = \"Installing $0 files, $$5.00 each\"\n", ""},
      {"code = '''\n  message_box MB_YESNO|SILENT_IDNO \"Go on?\" 6 next\n  return\n'''\n", ""},
      {"code = '''\n  extract_file OVERWRITE_NEVER \"a\" 0\n  return\n'''\n[[record]]\ntext = "
       "\"x\"\n",
       ""},
      {"code = '''\n  write_reg HKCU \"k\" \"n\" \"$INSTDIR\" 1 2\n  return\n'''\n", ""},
  };
  for (const auto& [toml, expected] : cases) {
    const DataBlockInput input = Load(toml);
    if (expected.empty()) {
      EXPECT_TRUE(input.warnings.empty()) << toml << input.warnings.front();
      continue;
    }
    ASSERT_EQ(input.warnings.size(), 1u) << toml;
    EXPECT_NE(input.warnings[0].find(expected), std::string::npos) << input.warnings[0];
  }
}

// An uninstaller record is the empty patch list, which its name and the
// write_uninstaller operands refer to, followed by the uninstaller's own
// block for the given stub, flagged as an uninstaller.
TEST_F(BuilderProject, UninstallerRecordIsThePatchListThenTheBlock) {
  Write("uninstall.toml", "code = '''\n  delete_file \"$INSTDIR\\a.txt\" 0\n  return\n'''\n");
  Write("input.toml", R"(
code = '''
  write_uninstaller "$INSTDIR\u.exe" un un "$INSTDIR\u.exe"
  extract_file 0 "$INSTDIR\a.txt" after
'''
[[record]]
text = "first"
[[record]]
name = "un"
uninstaller = "uninstall.toml"
[[record]]
name = "after"
text = "x"
)");
  const std::vector<uint8_t> stub(700, 0x4D);
  DataBlockInput input = LoadProject(dir_ + "/input.toml", &stub);
  ASSERT_EQ(input.records.size(), 4u);
  EXPECT_EQ(input.records[1].Contents(), PatchRecord({}));
  DataBlockInput uninstaller = LoadProject(dir_ + "/uninstall.toml");
  EXPECT_EQ(uninstaller.flags, 0u);
  uninstaller.flags |= DBF_UNINSTALLER;
  EXPECT_EQ(input.records[2].Contents(), UninstallerRecord(stub, {}, uninstaller));

  bytes = input.scriptImage;
  EXPECT_EQ(Param(0, 1), 9);  // after "first": 4 + 5 bytes
  EXPECT_EQ(Param(0, 2), 4);  // the patch list's length
  // The record after both: "first", the patch list, then the block.
  EXPECT_EQ(Param(1, 2), int32_t(9 + 8 + 4 + input.records[2].size()));

  ExpectRefused(
      {
          {"[[record]]\nuninstaller = \"input.toml\"\n", "cannot carry an uninstaller"},
          {"[[record]]\nuninstaller = 5\n", "expected the path of a description"},
          {"[[record]]\nuninstaller = \"missing.toml\"\n", "missing.toml"},
      },
      &stub);
  // Without a stub there is nothing the CRC could cover.
  EXPECT_THROW(Load("[[record]]\nuninstaller = \"uninstall.toml\"\n"), InputError);
}

}  // namespace
}  // namespace kiln::builder
