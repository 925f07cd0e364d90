// How each operand kind is written and what lands in the instruction.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builder/operations.h"
#include "builder/string_encoding.h"
#include "format/opcodes.h"
#include "format/operand_values.h"
#include "tests/native/builder_asm_support.h"

namespace kiln::builder {
namespace {

using asm_test::AssembleImage;
using asm_test::Image;

// An expected parameter: a plain value, or a positive string reference
// whose encoded bytes are those of `text` in the text syntax.
struct Param {
  bool isText;
  int32_t value;
  std::string text;
};
Param N(int64_t value) { return {false, static_cast<int32_t>(value), ""}; }
Param T(const std::string& text) { return {true, 0, text}; }

struct OperandCase {
  const char* source;
  int32_t opcode;
  std::vector<Param> params;  // the rest are 0
};

void ExpectInstruction(const OperandCase& c, const Image& image) {
  const std::vector<Instruction> code = image.Code();
  ASSERT_EQ(code.size(), 1u);
  EXPECT_EQ(code[0].opcode, c.opcode);
  for (size_t k = 0; k < kParamCount; ++k) {
    const Param expected = k < c.params.size() ? c.params[k] : N(0);
    if (expected.isText) {
      EXPECT_GT(code[0].p[k], 0) << "p" << k;
      if (code[0].p[k] > 0) {
        EXPECT_EQ(image.String(code[0].p[k]), EncodeText(expected.text).bytes);
      }
    } else {
      EXPECT_EQ(code[0].p[k], expected.value) << "p" << k;
    }
  }
}

TEST(BuilderAsmOperands, EachKindTakesItsForms) {
  const OperandCase cases[] = {
      // Operation names: with or without OP_, any case.
      {"OP_RETURN", OP_RETURN, {}},
      {"Op_Quit", OP_QUIT, {}},
      {"BRING_TO_FRONT", OP_BRING_TO_FRONT, {}},
      // RAW: decimal, hex, negative; 0xFFFFFFFF and -1 are one value.
      {"show_details 8 0x10", OP_SHOW_DETAILS, {N(8), N(16)}},
      {"lock_window 0xFFFFFFFF", OP_LOCK_WINDOW, {N(-1)}},
      {"reboot 0x4E4C494B", OP_REBOOT, {N(kRebootGuard)}},
      // A bare reboot gets the guard; a written value stays as it is.
      {"reboot", OP_REBOOT, {N(kRebootGuard)}},
      {"reboot 5", OP_REBOOT, {N(5)}},
      // RAW by name: constants of format/operand_values.h joined by '|',
      // numbers among them.
      {"message_box MB_YESNO|MB_ICONQUESTION|SILENT_IDNO \"x\" 6 next",
       OP_MESSAGE_BOX,
       {N(0xE00024), T("x"), N(6), N(0)}},
      {"delete_file \"a\" DELETE_AT_REBOOT", OP_DELETE_FILE, {T("a"), N(4)}},
      {"remove_dir \"d\" DELETE_DIRECTORY|DELETE_RECURSIVE|0x8", OP_REMOVE_DIR, {T("d"), N(11)}},
      // NONE inside the operands is written as a number.
      {"delete_reg 0 HKCU \"Software\\K\" \"\" 2",
       OP_DELETE_REG,
       {N(0), N(0x80000001u), T("Software\\K"), N(0), N(2)}},
      // VAR: $n, ${n}, $NAME, NAME, a plain index.
      {"strlen $5 \"abc\"", OP_STRLEN, {N(5), T("abc")}},
      {"strlen ${12}, \"abc\"", OP_STRLEN, {N(12), T("abc")}},
      {"strlen $INSTDIR \"abc\"", OP_STRLEN, {N(VAR_INSTALL_DIR), T("abc")}},
      {"strlen OUTDIR \"abc\"", OP_STRLEN, {N(VAR_OUTPUT_DIR), T("abc")}},
      {"strlen 39 \"abc\"", OP_STRLEN, {N(39), T("abc")}},
      // OPTVAR: a variable, none, or any negative number.
      {"exec \"run.exe\" none 1", OP_EXEC, {T("run.exe"), N(-1), N(1)}},
      {"exec \"run.exe\" $3 1", OP_EXEC, {T("run.exe"), N(3), N(1)}},
      {"file_seek $0 -7 \"4\"", OP_FILE_SEEK, {N(0), N(-7), T("4")}},
      // WORD: names of the RuntimeFlags words, or numbers.
      {"get_flag $0 errorCount", OP_GET_FLAG, {N(0), N(RF_ERROR_COUNT)}},
      {"get_flag $0 15", OP_GET_FLAG, {N(0), N(15)}},
      {"set_flag exitcode 3", OP_SET_FLAG, {N(RF_EXIT_CODE), T("3")}},
      {"if_flag next next registryView 0", OP_IF_FLAG, {N(0), N(0), N(RF_REGISTRY_VIEW)}},
      // ROOT: short and long names, SHCTX, numbers.
      {"read_reg $0 HKLM \"k\" \"v\"", OP_READ_REG, {N(0), N(0x80000002u), T("k"), T("v")}},
      {"enum_reg $0 HKEY_USERS \"k\" 2", OP_ENUM_REG, {N(0), N(0x80000003u), T("k"), T("2")}},
      {"read_reg $0 SHCTX \"k\"", OP_READ_REG, {N(0), N(0), T("k")}},
      {"read_reg $0 0x80000005 \"k\"", OP_READ_REG, {N(0), N(0x80000005u), T("k")}},
      // TARGET: next, a raw number, a variable (read at run time).
      {"jump next", OP_JUMP, {N(0)}},
      {"jump 7", OP_JUMP, {N(7)}},
      {"jump $0", OP_JUMP, {N(-1)}},
      {"call $INSTDIR", OP_CALL, {N(-1 - VAR_INSTALL_DIR)}},
      // RECORD: a position as given.
      {"extract_file 0 \"a.txt\" 42", OP_EXTRACT_FILE, {N(0), T("a.txt"), N(42)}},
      // TEXT: literals in the text syntax, bare variables and numbers,
      // language strings, "" as reference 0.
      {"log_text \"hello\"", OP_LOG_TEXT, {T("hello")}},
      {"delete_file \"$INSTDIR\\sub\\*.tmp\"", OP_DELETE_FILE, {T("$INSTDIR\\sub\\*.tmp")}},
      {"delete_file \"C:\\dir\\\"", OP_DELETE_FILE, {T("C:\\dir\\")}},
      {"log_text \"cost: $$5 $(L:3) $SYSDIR\"", OP_LOG_TEXT, {T("cost: $$5 $(L:3) $SYSDIR")}},
      {"log_text \"say $\"hi$\"\"", OP_LOG_TEXT, {T("say \"hi\"")}},
      {"log_text \"a$\\r$\\n$\\tb$\\x01$\\x24$\\xFC\"", OP_LOG_TEXT, {T("a\r\n\tb\x01$$\xFC")}},
      {"log_text \"a ; b # c\" ; a comment", OP_LOG_TEXT, {T("a ; b # c")}},
      {"strcmp $0 $INSTDIR", OP_STRCMP, {T("$0"), T("$INSTDIR")}},
      {"strcmp 12 0x1F", OP_STRCMP, {T("12"), T("0x1F")}},
      {"strcmp $(L:2) $[F:0x26,0x26]", OP_STRCMP, {T("$(L:2)"), T("$[F:0x26,0x26]")}},
      {"abort L:23", OP_ABORT, {N(-24)}},
      {"abort L:0", OP_ABORT, {N(-1)}},
      {"strcmp \"\" \"x\"", OP_STRCMP, {N(0), T("x")}},
      // INT: a number is its decimal text; "" is reference 0.
      {"assign_string $1 \"abcdef\" \"\" -2", OP_ASSIGN_STRING, {N(1), T("abcdef"), N(0), T("-2")}},
      {"int_op $0 $1 0x10 2", OP_INT_OP, {N(0), T("$1"), T("0x10"), N(2)}},
      // STRREF.
      {"call_dll \"$PLUGINSDIR\\p.dll\" \"Reg\" \"Registering: \"",
       OP_CALL_DLL,
       {T("$PLUGINSDIR\\p.dll"), T("Reg"), T("Registering: ")}},
      // MODAL: the selector parameters choose the kind.
      {"stack \"pushed $0\"", OP_STACK, {T("pushed $0")}},
      {"stack $3 1", OP_STACK, {N(3), N(1)}},
      {"stack 0 0 2", OP_STACK, {N(0), N(0), N(2)}},
      {"file_write $0 \"text\"", OP_FILE_WRITE, {N(0), T("text")}},
      {"file_write $0 65 1", OP_FILE_WRITE, {N(0), T("65"), N(1)}},
      {"write_reg HKCU \"k\" \"v\" \"data\" 1 1",
       OP_WRITE_REG,
       {N(0x80000001u), T("k"), T("v"), T("data"), N(1), N(1)}},
      {"write_reg HKCU \"k\" \"v\" 5 4 4",
       OP_WRITE_REG,
       {N(0x80000001u), T("k"), T("v"), T("5"), N(4), N(4)}},
      {"write_reg HKCU \"k\" \"v\" 48 3 3",
       OP_WRITE_REG,
       {N(0x80000001u), T("k"), T("v"), N(48), N(3), N(3)}},
      {"section_set 0 $2 5", OP_SECTION_SET, {T("0"), N(2), N(5)}},
      {"section_set 1 $2 -3 1", OP_SECTION_SET, {T("1"), T("$2"), N(-3), N(1)}},
      {"section_set 1 \"$(L:4)\" -1 0 \"New\"",
       OP_SECTION_SET,
       {T("1"), T("$(L:4)"), N(-1), N(0), T("New")}},
      {"install_type 0 $7", OP_INSTALL_TYPE, {T("0"), N(7)}},
      {"install_type 2 \"Minimal\" 1", OP_INSTALL_TYPE, {T("2"), T("Minimal"), N(1)}},
      {"install_type 2 0 1 1", OP_INSTALL_TYPE, {T("2"), N(0), N(1), N(1)}},
      {"send_message $0 $HWNDPARENT 0x0C 0 \"caption\" 2",
       OP_SEND_MESSAGE,
       {N(0), T("$HWNDPARENT"), T("0x0C"), T("0"), T("caption"), N(2)}},
      // .raw: plain numbers, checked by nobody.
      {".raw 99 45 -1", 99, {N(45), N(-1)}},
  };
  for (const OperandCase& c : cases) {
    SCOPED_TRACE(c.source);
    Image image;
    ASSERT_NO_THROW(image = AssembleImage(c.source)) << c.source;
    ExpectInstruction(c, image);
  }
}

TEST(BuilderAsmOperands, RecordsAreNamedByTheCaller) {
  AssemblyOptions options;
  options.records = {{"readme", 17}, {"uninst", 100}};
  Image image = AssembleImage(
      "extract_file 0 \"$INSTDIR\\readme.txt\" readme\n"
      "write_uninstaller \"$INSTDIR\\un.exe\" uninst 8\n",
      options);
  const std::vector<Instruction> code = image.Code();
  ASSERT_EQ(code.size(), 2u);
  EXPECT_EQ(code[0].p[2], 17);
  EXPECT_EQ(code[1].p[1], 100);
  EXPECT_EQ(code[1].p[2], 8);
}

TEST(BuilderAsmOperands, EqualTextsShareOneReference) {
  // "$0" written bare and quoted, and 5 written bare and quoted, encode alike.
  const std::vector<Instruction> code = AssembleImage("strcmp $0 \"$0\"\nstrcmp 5 \"5\"\n").Code();
  ASSERT_EQ(code.size(), 2u);
  EXPECT_EQ(code[0].p[0], code[0].p[1]);
  EXPECT_EQ(code[1].p[0], code[1].p[1]);
  EXPECT_NE(code[0].p[0], code[1].p[0]);
}

TEST(BuilderAsmOperands, LanguageUsesAreReported) {
  Image image = AssembleImage("abort L:23\nlog_text \"x $(L:30)\"\n  log_text \"plain\"\n");
  const std::vector<LanguageOperand>& uses = image.assembly.languageUses;
  ASSERT_EQ(uses.size(), 2u);
  EXPECT_EQ(uses[0].number, 23);
  EXPECT_EQ(uses[0].line, 1u);
  EXPECT_EQ(uses[0].column, 7u);
  EXPECT_EQ(uses[1].number, 30);
  EXPECT_EQ(uses[1].line, 2u);
  EXPECT_EQ(uses[1].column, 10u);
}

// The kind a MODAL parameter takes follows the instruction's selectors.
TEST(BuilderAsmOperands, ModalKindsFollowTheirSelectors) {
  struct Case {
    int32_t opcode;
    int k;
    int32_t p[kParamCount];
    OperandKind kind;
  };
  const Case cases[] = {
      {OP_STACK, 0, {0, 0, 0}, OPERAND_TEXT},
      {OP_STACK, 0, {0, 1, 0}, OPERAND_VAR},
      {OP_STACK, 0, {0, 1, 3}, OPERAND_NONE},
      {OP_FIND_WINDOW, 3, {0, 0, 0, 0, 0, 1}, OPERAND_TEXT},
      {OP_FIND_WINDOW, 4, {0, 0, 0, 0, 0, 1}, OPERAND_INT},
      {OP_SEND_MESSAGE, 4, {0, 0, 0, 0, 0, 2 | (2000 << 2)}, OPERAND_TEXT},
      {OP_SEND_MESSAGE, 3, {0, 0, 0, 0, 0, 2}, OPERAND_INT},
      {OP_WRITE_REG, 3, {0, 0, 0, 0, 1}, OPERAND_TEXT},
      {OP_WRITE_REG, 3, {0, 0, 0, 0, 3}, OPERAND_RECORD},
      {OP_WRITE_REG, 3, {0, 0, 0, 0, 4}, OPERAND_INT},
      {OP_WRITE_REG, 3, {0, 0, 0, 0, 7}, OPERAND_NONE},
      {OP_FILE_WRITE, 1, {0, 0, 0}, OPERAND_TEXT},
      {OP_FILE_WRITE, 1, {0, 0, 1}, OPERAND_INT},
      {OP_SECTION_SET, 1, {0, 0, 0}, OPERAND_VAR},
      {OP_SECTION_SET, 1, {0, 0, 5}, OPERAND_VAR},
      {OP_SECTION_SET, 1, {0, 0, 6}, OPERAND_RAW},
      {OP_SECTION_SET, 1, {0, 0, -1}, OPERAND_STRREF},
      {OP_SECTION_SET, 1, {0, 0, -2}, OPERAND_INT},
      {OP_SECTION_SET, 1, {0, 0, -6}, OPERAND_INT},
      {OP_SECTION_SET, 1, {0, 0, -7}, OPERAND_RAW},
      {OP_INSTALL_TYPE, 1, {0, 0, 0, 0}, OPERAND_VAR},
      {OP_INSTALL_TYPE, 1, {0, 0, 0, 1}, OPERAND_VAR},
      {OP_INSTALL_TYPE, 1, {0, 0, 1, 0}, OPERAND_STRREF},
      {OP_INSTALL_TYPE, 1, {0, 0, 1, 1}, OPERAND_NONE},
  };
  for (const Case& c : cases) {
    const OperationInfo* operation = FindOperation(c.opcode);
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->kinds[c.k], OPERAND_MODAL) << operation->name;
    EXPECT_EQ(ParamKind(*operation, c.k, c.p), c.kind)
        << operation->name << " p" << c.k << ": " << KindName(ParamKind(*operation, c.k, c.p));
  }
}

TEST(BuilderAsmOperands, TheTableIsOneRowPerNumber) {
  for (int32_t number = 1; number <= kOpcodeCount; ++number) {
    const OperationInfo* operation = FindOperation(number);
    ASSERT_NE(operation, nullptr) << number;
    EXPECT_EQ(operation->number, number);
    EXPECT_EQ(FindOperation(Mnemonic(*operation)), operation) << operation->name;
    EXPECT_EQ(FindOperation(std::string(operation->name)), operation);
  }
  EXPECT_EQ(FindOperation(0), nullptr);
  EXPECT_EQ(FindOperation(kOpcodeCount + 1), nullptr);
  EXPECT_EQ(FindOperation("assign"), nullptr);
  EXPECT_EQ(FindOperation("OP_"), nullptr);
  EXPECT_EQ(FindOperation(OP_RETURN)->operandCount, 0);
  EXPECT_EQ(FindOperation(OP_SHELL_EXECUTE)->operandCount, 6);  // p4 is unused, p5 is not
  EXPECT_EQ(FindOperation(OP_DELETE_REG)->kinds[0], OPERAND_NONE);
}

// The language reference in builder/README.md lists every operation with
// the kinds of opcodes.def.
TEST(BuilderAsmOperands, TheReadmeTableMatchesTheDefinition) {
  std::ifstream in(KILN_EXAMPLES_DIR "/../builder/README.md");
  const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(readme.empty());
  for (int32_t number = 1; number <= kOpcodeCount; ++number) {
    const OperationInfo& operation = *FindOperation(number);
    std::string row = "\n| " + std::to_string(number) + " | `" + Mnemonic(operation) + "` |";
    for (int k = 0; k < kParamCount; ++k) {
      row += k < operation.operandCount ? std::string(" ") + KindName(operation.kinds[k]) + " |"
                                        : std::string(" |");
    }
    EXPECT_NE(readme.find(row + "\n"), std::string::npos) << row;
  }
}

// Every constant the assembler knows is in the README's table.
TEST(BuilderAsmOperands, TheReadmeNamesEveryConstant) {
  std::ifstream in(KILN_EXAMPLES_DIR "/../builder/README.md");
  const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(readme.empty());
  for (const OperandValueName& named : kOperandValueNames)
    EXPECT_NE(readme.find(std::string("`") + named.name + "`"), std::string::npos) << named.name;
}

}  // namespace
}  // namespace kiln::builder
