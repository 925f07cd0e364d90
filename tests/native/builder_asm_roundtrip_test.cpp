// The disassembler's text assembles to the same instructions: assemble,
// build, disassemble, assemble again, compare the code blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/disassembler.h"
#include "builder/operations.h"
#include "format/opcodes.h"
#include "tests/native/builder_asm_support.h"

namespace kiln::builder {
namespace {

using asm_test::AssembleImage;
using asm_test::Image;

// Disassembles `first`, assembles the text, and checks that the code came
// out the same and, with `fixedPoint`, that it disassembles to the same text
// (which needs every string the code names to be written as a string).
// Returns the text.
std::string ExpectRoundTrip(const Image& first, bool fixedPoint = true) {
  const std::string text = Disassemble(first.bytes);
  Image second;
  try {
    second = AssembleImage(text);
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what() << "\n" << text;
    return text;
  }
  EXPECT_EQ(second.CodeBytes(), first.CodeBytes()) << text;
  if (fixedPoint) {
    EXPECT_EQ(Disassemble(second.bytes), text);
  }
  return text;
}

// One instruction of every operation, each parameter written in a form of
// its kind; the modes that the raw parameters (all 3) choose decide the
// MODAL ones.
std::string EveryOperation() {
  std::string source = "top:\n";
  for (int32_t number = 1; number <= kOpcodeCount; ++number) {
    const OperationInfo& operation = *FindOperation(number);
    int32_t p[kParamCount] = {};
    for (int k = 0; k < kParamCount; ++k) p[k] = operation.kinds[k] == OPERAND_RAW ? 3 : 0;
    source += "  " + Mnemonic(operation);
    for (int k = 0; k < operation.operandCount; ++k) {
      switch (ParamKind(operation, k, p)) {
        case OPERAND_NONE:
          source += " 0";
          break;
        case OPERAND_RAW:
          source += " 3";
          break;
        case OPERAND_VAR:
          source += " $" + std::to_string(k + 1);
          break;
        case OPERAND_OPTVAR:
          source += k % 2 ? " none" : " $CMDLINE";
          break;
        case OPERAND_WORD:
          source += " errorCount";
          break;
        case OPERAND_ROOT:
          source += " HKLM";
          break;
        case OPERAND_TARGET:
          source += k % 2 ? " top" : " bottom";
          break;
        case OPERAND_RECORD:
          source += " 12";
          break;
        case OPERAND_TEXT:
          source += " \"text " + std::to_string(number) + " $0\"";
          break;
        case OPERAND_PATH:
          source += " \"$INSTDIR\\p" + std::to_string(k) + "\"";
          break;
        case OPERAND_INT:
          source += k % 2 ? " -5" : " $2";
          break;
        case OPERAND_STRREF:
          source += k % 2 ? " L:3" : " \"logged\"";
          break;
        case OPERAND_MODAL:
          ADD_FAILURE() << operation.name << " p" << k << " stays MODAL";
          break;
      }
    }
    source += "\n";
  }
  return source + "bottom:\n  return\n";
}

TEST(BuilderAsmRoundTrip, EveryOperation) {
  const Image first = AssembleImage(EveryOperation());
  ASSERT_EQ(first.Code().size(), static_cast<size_t>(kOpcodeCount + 1));
  const std::string text = ExpectRoundTrip(first);
  EXPECT_EQ(text.find(".raw"), std::string::npos) << text;
}

TEST(BuilderAsmRoundTrip, OperandForms) {
  const Image first = AssembleImage(R"(
init:
  assign_string $0 "hello"
  strcmp $0 "hello" equal different 1
equal:
  log_text "said $"hello$" in $INSTDIR\sub\ at $$5$\r$\n$\tnext$\x01"
  log_text "${INSTDIR}x ${1}0 $[F:0x1A,0x1A] $(L:2) $SYSDIR$WINDIR"
  int_compare $1 -7 next $0 $INSTDIR 1
  int_op $3 "$1" 0x7FFFFFFF 2
  file_seek $4 none "" 2
  exec "x" -9 1
  if_flag equal init errorCount 0
  set_flag 6 L:1 1
  read_reg $5 0 "k" "v" 1
  write_reg 0x80000004 "k" "v" 77 3 3
  stack "push $1"
  stack $1 1
  stack 0 0 3
  section_set 2 $9 4
  install_type 0 "" 1
  message_box 0x00200024 L:0 6 equal 7 different
  jump 9999
  .raw 0
  .raw 66 1 2 3
  .raw 99 -1 0 0 0 0 -1
different:
  return
)");
  const std::string text = ExpectRoundTrip(first);
  // Labels are named after their code index.
  EXPECT_NE(
      text.find(
          "L2:\n  log_text \"said $\"hello$\" in $INSTDIR\\sub\\ at $$5$\\r$\\n$\\tnext$\\x01\""),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("  strcmp $0 \"hello\" L2 L22 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  int_compare $1 -7 next $0 $INSTDIR 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  message_box MB_YESNO|MB_ICONQUESTION|SILENT_IDOK L:0 6 L2 7 L22\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  jump 9999\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  write_reg 0x80000004 \"k\" \"v\" 77 3 3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  stack 0 0 3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  .raw 66 1 2 3\n"), std::string::npos) << text;
}

// Images the assembler would not write: the text falls back to .raw where
// the syntax cannot carry a value, and still assembles to the same code.
// RAW operands with named constants come out by name where the names say
// the value exactly, as a number otherwise; both assemble to the value.
TEST(BuilderAsmRoundTrip, ConstantsComeOutByName) {
  const struct {
    const char* source;
    const char* written;
  } cases[] = {
      {"message_box 0x200010 \"x\"", "message_box MB_ICONSTOP|SILENT_IDOK \"x\""},
      {"message_box 0x4 \"x\"", "message_box MB_YESNO \"x\""},
      {"message_box 0x10324 \"x\"",
       "message_box MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2|MB_DEFBUTTON3|MB_SETFOREGROUND \"x\""},
      {"message_box 0x1000 \"x\"", "message_box 4096 \"x\""},  // MB_SYSTEMMODAL: no name
      {"message_box 0x6 \"x\"", "message_box 6 \"x\""},
      {"message_box 0x1000000 \"x\"", "message_box 0x1000000 \"x\""},  // answer 8: none
      {"extract_file 0x5000191 \"a\" 0",
       "extract_file OVERWRITE_NEVER|PROMPT_SKIP_WHEN_SILENT \"a\""},
      {"extract_file 0x5 \"a\" 0", "extract_file 5 \"a\""},
      {"extract_file 0x20 \"a\" 0", "extract_file 32 \"a\""},
      {"delete_file \"a\" 6", "delete_file \"a\" DELETE_RECURSIVE|DELETE_AT_REBOOT"},
      {"remove_dir \"d\" 0x11", "remove_dir \"d\" 17"},
  };
  for (const auto& c : cases) {
    const std::string text = ExpectRoundTrip(AssembleImage(std::string(c.source) + "\n"));
    EXPECT_NE(text.find(std::string("  ") + c.written + "\n"), std::string::npos)
        << c.source << "\n"
        << text;
  }
}

TEST(BuilderAsmRoundTrip, ForeignInstructionsComeOutRaw) {
  ScriptBuilder script;
  const int32_t quoted = script.AddRawString("a\x01\"b\x7F");
  script.Emit(OP_LOG_TEXT, {quoted});
  script.Emit(OP_STRLEN, {45, 0});             // variable 45
  script.Emit(OP_GET_FLAG, {0, 16});           // word 16
  script.Emit(OP_RETURN, {0, 0, 0, 0, 0, 9});  // a parameter OP_RETURN does not read
  script.Emit(0);                              // no such operation
  script.Emit(OP_LOG_TEXT, {-20000});          // language string 19999
  script.Emit(OP_JUMP, {-41});                 // target read from "variable 40"
  script.Emit(OP_LOG_TEXT, {0x7FFFFF});
  script.Emit(OP_EXEC, {0, static_cast<int32_t>(0x96000000u),
                        1});  // no variable, in hex        // beyond the string block
  const int32_t escaped = script.AddRawString(
      "\xFC"
      "a");  // an escape the encoder never writes
  script.Emit(OP_LOG_TEXT, {escaped});
  Image first{{script.Build()}, {}};
  // The escaped string is missing from the second image, so its reference
  // names another text there.
  const std::string text = ExpectRoundTrip(first, false);
  const std::string expected[] = {
      "  log_text \"a$\\x01$\"b$\\x7F\"\n",
      "  .raw 10 45\n",
      "  .raw 1 0 16\n",
      "  .raw 26 0 0 0 0 0 9\n",
      "  .raw 0\n",
      "  .raw 31 -20000\n",
      "  jump -41\n",
      "  .raw 31 0x7FFFFF\n",
      "  exec \"\" 0x96000000 1\n",
      "  .raw 31 " + std::to_string(escaped) + "\n",
  };
  for (const std::string& line : expected)
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
}

TEST(BuilderAsmRoundTrip, EntryPointsAreLabelledAndNamed) {
  ScriptBuilder script;
  Assemble("return\nlog_text \"a\"\nreturn\nlog_text \"b\"\n", script);
  script.Header().callbacks[CB_INIT] = 0;
  script.Header().callbacks[CB_VERIFY_DIR] = 3;
  PageRecord page = ScriptBuilder::DefaultPage(PAGE_DIRECTORY, 103);
  page.leaveCode = 3;
  script.AddPage(page);
  SectionSpec section;
  section.codeStart = 1;
  script.AddSection(section);
  const std::string text = Disassemble(script.Build());
  EXPECT_EQ(text,
            "; callback init\nL0:\n  return\n"
            "; section 0\nL1:\n  log_text \"a\"\n  return\n"
            "; callback verify_dir, page 0 leave\nL3:\n  log_text \"b\"\n");
}

TEST(BuilderAsmRoundTrip, DamagedImagesAreRefused) {
  ScriptBuilder script;
  script.Emit(OP_RETURN);
  std::vector<uint8_t> image = script.Build();
  EXPECT_THROW(Disassemble(std::vector<uint8_t>(image.begin(), image.begin() + 100)),
               std::invalid_argument);
  std::vector<uint8_t> code = image;
  code[4 + 8 * BLOCK_CODE + 4] = 0xFF;  // code count far past the end
  code[4 + 8 * BLOCK_CODE + 5] = 0xFF;
  EXPECT_THROW(Disassemble(code), std::invalid_argument);
  std::vector<uint8_t> strings = image;
  strings[4 + 8 * BLOCK_STRINGS + 7] = 0x7F;  // string bytes far past the end
  EXPECT_THROW(Disassemble(strings), std::invalid_argument);
}

}  // namespace
}  // namespace kiln::builder
