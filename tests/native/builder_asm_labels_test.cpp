// Labels: 1-based jump targets, forward and backward, and labels shared
// between pieces of code that go into one script.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "builder/assembler.h"
#include "format/opcodes.h"
#include "tests/native/builder_asm_support.h"

namespace kiln::builder {
namespace {

using asm_test::AssembleImage;
using asm_test::Image;

TEST(BuilderAsmLabels, TargetsAreOneBasedForwardAndBackward) {
  Image image = AssembleImage(R"(
start:
  assign_string $0 "x"          ; 0
loop:
  strcmp $0 "xxx" done more     ; 1
more:
  assign_string $0 "$0x"        ; 2
  jump loop                     ; 3
done: return                    ; 4
)");
  const std::vector<Instruction> code = image.Code();
  ASSERT_EQ(code.size(), 5u);
  EXPECT_EQ(code[1].opcode, OP_STRCMP);
  EXPECT_EQ(code[1].p[2], 5);  // done: instruction 4
  EXPECT_EQ(code[1].p[3], 3);  // more: instruction 2
  EXPECT_EQ(code[3].opcode, OP_JUMP);
  EXPECT_EQ(code[3].p[0], 2);  // loop: instruction 1, backward
  const std::map<std::string, int32_t> expected = {
      {"start", 0}, {"loop", 1}, {"more", 2}, {"done", 4}};
  EXPECT_EQ(image.assembly.labels, expected);
}

TEST(BuilderAsmLabels, SeveralLabelsNameOneInstruction) {
  Image image = AssembleImage("a:\nb: c:\n\n; between\nL5: x.y_1: call c\n  if_flag a x.y_1 0 0\n");
  const std::vector<Instruction> code = image.Code();
  ASSERT_EQ(code.size(), 2u);
  EXPECT_EQ(code[0].p[0], 1);
  EXPECT_EQ(code[1].p[0], 1);
  EXPECT_EQ(code[1].p[1], 1);
  for (const char* name : {"a", "b", "c", "L5", "x.y_1"})
    EXPECT_EQ(image.assembly.labels.at(name), 0);
}

TEST(BuilderAsmLabels, PiecesShareOneLabelTable) {
  ScriptBuilder script;
  LabelTable labels;
  AssemblyOptions options;
  options.labels = &labels;
  // A piece written elsewhere (the TOML reader's [[instruction]]s) bound
  // "outer" already.
  labels.ids["outer"] = script.NewLabel();
  script.Bind(labels.ids["outer"]);
  labels.bound.insert("outer");
  script.Emit(OP_RETURN);

  Assembly first = Assemble("helper:\n  log_text \"in helper\"\n  return\n", script, options);
  EXPECT_EQ(first.labels.at("helper"), 1);
  Assembly second = Assemble("  call helper\n  call outer\n  return\n", script, options);
  EXPECT_TRUE(second.labels.empty());

  asm_test::Image image{{script.Build()}, {}};
  const std::vector<Instruction> code = image.Code();
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(code[3].opcode, OP_CALL);
  EXPECT_EQ(code[3].p[0], 2);  // helper: instruction 1
  EXPECT_EQ(code[4].p[0], 1);  // outer: instruction 0

  EXPECT_THROW(Assemble("helper: return\n", script, options), AssemblyError);
  EXPECT_THROW(Assemble("  jump elsewhere\n", script, options), AssemblyError);
}

// Without a shared table, a label the text does not define is unknown even
// when the builder has one of that name: names are the text's own.
TEST(BuilderAsmLabels, OwnTableByDefault) {
  ScriptBuilder script;
  Assemble("a: return\n", script);
  EXPECT_THROW(Assemble("jump a\n", script), AssemblyError);
  EXPECT_NO_THROW(Assemble("a: jump a\n", script));
}

}  // namespace
}  // namespace kiln::builder
