// The loop of the install run, and the section and install-type
// instructions.
#include <limits.h>

#include <iterator>
#include <string>
#include <vector>

#include "builder/assembler.h"
#include "script/expand.h"
#include "script/ops_sections.h"
#include "script/sections.h"
#include "tests/native/runner_script.h"

namespace kiln {
namespace {

using builder::Assemble;
using builder::SectionSpec;
using test::ScriptRun;

class SectionRun : public ScriptRun {
 protected:
  // Adds a section whose code is `code` (assembly text, ended by a
  // return).
  void AddSection(uint32_t flags, const std::string& code, const std::string& name = "") {
    SectionSpec section;
    section.name = name;
    section.flags = flags;
    section.codeStart = script_.CodeSize();
    Assemble(code + "\n return\n", script_);
    section.instructionCount = script_.CodeSize() - section.codeStart - 1;
    script_.AddSection(section);
  }
};

TEST_F(SectionRun, RunsSelectedSectionsInOrderAndStopsAtAnAbort) {
  AddSection(SF_SELECTED, R"(assign_string $0 "${0}a")");
  AddSection(0, R"(assign_string $0 "${0}-")");
  AddSection(SF_SELECTED, R"(assign_string $0 "${0}b")");
  AddSection(SF_SELECTED, R"(abort "")");
  AddSection(SF_SELECTED, R"(assign_string $0 "${0}c")");
  Load();
  RuntimeFlags[RF_ABORTED] = 2;  // an abort from before the run
  EXPECT_EQ(RunSelectedSections(nullptr), 3);
  EXPECT_EQ(Var(0), "ab");
  EXPECT_EQ(RuntimeFlags[RF_ABORTED], 3);
}

TEST_F(SectionRun, ACompleteRunLeavesAbortedAlone) {
  AddSection(SF_SELECTED, R"(assign_string $0 "${0}a")");
  AddSection(SF_GROUP_START | SF_SELECTED, R"(assign_string $0 "${0}g")");
  AddSection(SF_GROUP_END, R"(assign_string $0 "${0}e")");
  Load();
  EXPECT_EQ(RunSelectedSections(nullptr), 0);
  // A selected group start runs its code like any section.
  EXPECT_EQ(Var(0), "ag");
}

// Earlier sections may change the selection of later ones: here the
// progress feed of the first section's step swaps two selections.
TEST_F(SectionRun, ReadsEachSelectionWhenItGetsThere) {
  System.setProgress = [](void*, int32_t) {
    SectionAt(1)->flags = SF_GROUP_START;
    SectionAt(2)->flags = SF_GROUP_END | SF_SELECTED;
  };
  AddSection(SF_SELECTED, R"(assign_string $0 "${0}0")");
  AddSection(SF_GROUP_START | SF_SELECTED, R"(assign_string $0 "${0}1")");
  AddSection(SF_GROUP_END, R"(assign_string $0 "${0}2")");
  Load();
  int bar = 0;
  EXPECT_EQ(RunSelectedSections(&bar), 0);
  EXPECT_EQ(Var(0), "02");
}

// Through the dispatcher: a section selects a later one, and a refused
// index counts as an error.
TEST_F(SectionRun, SectionCodeSelectsALaterSection) {
  AddSection(SF_SELECTED, R"(
    section_set 2 1 -3
    section_set 3 $1 0)");
  AddSection(0, R"(assign_string $0 "${0}1")");
  AddSection(0, R"(assign_string $0 "${0}2")");
  Load();
  EXPECT_EQ(RunSelectedSections(nullptr), 0);
  EXPECT_EQ(Var(0), "2");
  EXPECT_EQ(Errors(), 1);
}

TEST_F(SectionRun, FeedsTheProgressBar) {
  static std::vector<int32_t> positions;
  positions.clear();
  System.setProgress = [](void*, int32_t position) { positions.push_back(position); };
  AddSection(SF_SELECTED, R"(assign_string $1 "x")");
  AddSection(SF_SELECTED, R"(assign_string $2 "y")");
  Load();
  InstallProgressTotal = SumSelected(kSectionFieldInstructionCount);
  int bar = 0;
  EXPECT_EQ(RunSelectedSections(&bar), 0);
  EXPECT_EQ(positions, (std::vector<int32_t>{15000, 30000}));
}

// The instructions are emitted first; Step(at) then runs instruction `at`
// of the bound image as the dispatcher would, on a copy of it.
class SectionOps : public SectionRun {
 protected:
  int32_t Step(int32_t at) {
    Load();
    const Instruction& stored =
        reinterpret_cast<const Instruction*>(Blocks[BLOCK_CODE].address)[at];
    Operation op = {};
    op.instruction = stored;
    int32_t result = op.instruction.opcode == OP_SECTION_SET ? OpSectionSet(op) : OpInstallType(op);
    failed_ = op.failed;
    return result;
  }
  // Sections: a group of "one" (selected, in types 0 and 2, 64 KB) and
  // "two" (read-only, in type 2), then "three" (in type 1) on its own.
  void AddGroup() {
    script_.AddSection(SectionSpec{"group", 0, 0, SF_GROUP_START, -1, 0, 0});
    script_.AddSection(SectionSpec{"one", 0, 0b101, SF_SELECTED, -1, 7, 64});
    script_.AddSection(SectionSpec{"two", 0, 0b100, SF_READ_ONLY, -1, 0, 0});
    script_.AddSection(SectionSpec{"", 0, 0, SF_GROUP_END, -1, 0, 0});
    script_.AddSection(SectionSpec{"three", 0, 0b010, 0, -1, 0, 0});
  }
  static uint32_t Flags(uint32_t i) { return SectionAt(i)->flags; }

  int32_t failed_ = 0;
};

TEST_F(SectionOps, SectionSetReadsFields) {
  AddGroup();
  const char* expected[] = {"one", "5", "1", "-1", "7", "64"};
  int32_t first = script_.CodeSize();
  for (int32_t field = 0; field < 6; ++field) Emit(OP_SECTION_SET, {N(1), 3, field});
  for (int32_t field = 0; field < 6; ++field) {
    EXPECT_EQ(Step(first + field), 0);
    EXPECT_EQ(failed_, 0) << field;
    EXPECT_EQ(Var(3), expected[field]) << field;
  }
}

TEST_F(SectionOps, SectionSetWritesFieldsAndPropagatesOnRequest) {
  AddGroup();
  const int32_t groupSelected = SF_SELECTED | SF_GROUP_START;
  int32_t size = Emit(OP_SECTION_SET, {N(4), N(99), -6});
  int32_t flagsOnly = Emit(OP_SECTION_SET, {N(0), N(groupSelected), -3, 0});
  int32_t propagated = Emit(OP_SECTION_SET, {N(0), N(groupSelected), -3, 1});

  Step(size);
  EXPECT_EQ(SectionAt(4)->sizeKb, 99);
  // The group start's flags := selected | group start, without passing
  // them on ...
  SectionAt(1)->flags = 0;
  Step(flagsOnly);
  EXPECT_EQ(Flags(0), uint32_t(groupSelected));
  EXPECT_EQ(Flags(1), 0u);
  // ... and with p3, which selects "one" but not the read-only "two".
  Step(propagated);
  EXPECT_EQ(Flags(1), uint32_t(SF_SELECTED));
  EXPECT_EQ(Flags(2), uint32_t(SF_READ_ONLY));
  EXPECT_EQ(failed_, 0);
}

TEST_F(SectionOps, SectionSetRenames) {
  AddGroup();
  int32_t rename = Emit(OP_SECTION_SET, {N(4), 1234, -1, 0, S("New $0")});
  Load();
  SetVar(0, "name");
  Step(rename);
  EXPECT_STREQ(SectionAt(4)->name, "New name");
  EXPECT_EQ(SectionAt(4)->nameRef, 1234);
  EXPECT_EQ(Flags(4), uint32_t(SF_NAME_CHANGED));
  EXPECT_EQ(failed_, 0);
}

TEST_F(SectionOps, SectionSetRefusesBadIndicesAndFields) {
  AddGroup();
  const std::vector<int32_t> refused[] = {
      {N(-1), 3, 5},    {N(5), 3, 5},          {N(0x7FFFFFFF), 3, 0}, {N(0), 3, 6},
      {N(0), N(1), -7}, {N(1), 3, 0x7FFFFFFF}, {N(1), 3, INT_MIN},    {N(5), N(1), -3, 1},
  };
  int32_t first = script_.CodeSize();
  for (const auto& params : refused)
    script_.Emit(OP_SECTION_SET, std::vector<builder::Arg>(params.begin(), params.end()));
  Load();
  std::vector<uint8_t> before(image_);
  for (size_t i = 0; i < std::size(refused); ++i) {
    SetVar(3, "untouched");
    EXPECT_EQ(Step(first + int32_t(i)), 0);
    EXPECT_EQ(failed_, 1) << i;
    EXPECT_EQ(Var(3), "untouched") << i;
  }
  EXPECT_EQ(image_, before);
}

TEST_F(SectionOps, InstallTypeAppliesAndDetectsTheSelection) {
  AddGroup();
  script_.Header().installTypeNames[0] = S("Full");
  script_.Header().installTypeNames[1] = S("Other");
  int32_t applyTwo = Emit(OP_INSTALL_TYPE, {N(2), 0, 1, 1});
  int32_t applyOne = Emit(OP_INSTALL_TYPE, {N(1), 0, 1, 1});
  int32_t detect = Emit(OP_INSTALL_TYPE, {N(31), 5, 0, 1});  // the number plays no part

  // Type 2 has no name, yet it can be applied: "one" and "two", not
  // "three"; the group comes out selected.
  Step(applyTwo);
  EXPECT_EQ(Flags(1), uint32_t(SF_SELECTED));
  EXPECT_EQ(Flags(2), uint32_t(SF_SELECTED | SF_READ_ONLY));
  EXPECT_EQ(Flags(4), 0u);
  EXPECT_EQ(Flags(0), uint32_t(SF_SELECTED | SF_GROUP_START));
  // Only named types are detected: none matches.
  Step(detect);
  EXPECT_EQ(Var(5), "32");

  Step(applyOne);
  EXPECT_EQ(Flags(0), uint32_t(SF_GROUP_START));
  Step(detect);
  EXPECT_EQ(Var(5), "1");
  EXPECT_EQ(failed_, 0);
}

TEST_F(SectionOps, InstallTypeNames) {
  int32_t full = S("Full $0");
  script_.Header().installTypeNames[3] = full;
  int32_t readThree = Emit(OP_INSTALL_TYPE, {N(3), 6, 0, 0});
  int32_t nameSeven = Emit(OP_INSTALL_TYPE, {N(7), full, 1, 0});
  int32_t removeSeven = Emit(OP_INSTALL_TYPE, {N(7), 0, 1, 0});
  int32_t readSeven = Emit(OP_INSTALL_TYPE, {N(7), 6, 0, 0});
  Load();
  SetVar(0, "install");
  Step(readThree);
  EXPECT_EQ(Var(6), "Full install");

  Step(nameSeven);
  EXPECT_EQ(LoadedHeader->installTypeNames[7], full);
  Step(readSeven);
  EXPECT_EQ(Var(6), "Full install");
  Step(removeSeven);
  EXPECT_EQ(LoadedHeader->installTypeNames[7], 0);
  Step(readSeven);
  EXPECT_EQ(Var(6), "");
  EXPECT_EQ(failed_, 0);
}

TEST_F(SectionOps, InstallTypeRefusesTheCustomTypeAndBeyond) {
  script_.Header().installTypeNames[0] = S("Full");
  std::vector<int32_t> steps;
  for (int64_t t : {32, 33, -1}) {
    steps.push_back(Emit(OP_INSTALL_TYPE, {N(t), 5, 0, 1}));
    steps.push_back(Emit(OP_INSTALL_TYPE, {N(t), S("x"), 1, 0}));
    steps.push_back(Emit(OP_INSTALL_TYPE, {N(t), 0, 1, 1}));
  }
  Load();
  std::vector<uint8_t> before(image_);
  for (int32_t at : steps) {
    SetVar(5, "untouched");
    Step(at);
    EXPECT_EQ(failed_, 1) << at;
    EXPECT_EQ(Var(5), "untouched") << at;
  }
  EXPECT_EQ(image_, before);
}

}  // namespace
}  // namespace kiln
