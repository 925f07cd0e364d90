// ExecuteInstruction and the table of operations, indexed by opcode - 1.
// The table is generated from format/opcodes.def; every number maps to
// NotYetBuilt unless it is listed below with the operation that runs it.
#include <string.h>

#include "format/opcodes.h"
#include "script/code_runner.h"
#include "script/expand.h"
#include "script/operation.h"
#include "script/runtime_state.h"

namespace kiln {

namespace {

template <int32_t Opcode>
constexpr OperationFunction kOperation = NotYetBuilt;

// variable p0 = RuntimeFlags word p1, in decimal
template <>
constexpr OperationFunction kOperation<OP_GET_FLAG> = OpGetFlag;
// variable p0 = the length of text p1, in decimal
template <>
constexpr OperationFunction kOperation<OP_STRLEN> = OpStrlen;
// variable p0 = the part of text p1 of length p2 from character p3
template <>
constexpr OperationFunction kOperation<OP_ASSIGN_STRING> = OpAssignString;
// jump to p2 when texts p0 and p1 are equal (case ignored unless p4), else to p3
template <>
constexpr OperationFunction kOperation<OP_STRCMP> = OpStrcmp;
// variable p0 = text p1 with its environment variables expanded
template <>
constexpr OperationFunction kOperation<OP_EXPAND_ENV> = OpExpandEnv;
// jump to p2, p3 or p4 as integer p0 is equal to, below or above integer p1
template <>
constexpr OperationFunction kOperation<OP_INT_COMPARE> = OpIntCompare;
// variable p0 = integer p1 (operation p3) integer p2
template <>
constexpr OperationFunction kOperation<OP_INT_OP> = OpIntOp;
// variable p0 = integer p2 formatted by the one conversion of text p1
template <>
constexpr OperationFunction kOperation<OP_INT_FORMAT> = OpIntFormat;
// push text p0, pop into variable p0 (p1), or swap the top with entry p2
template <>
constexpr OperationFunction kOperation<OP_STACK> = OpStack;
// only ends RunCode, which never dispatches it
template <>
constexpr OperationFunction kOperation<OP_RETURN> = NoEffect;
// jump to p0
template <>
constexpr OperationFunction kOperation<OP_JUMP> = OpJump;
// log text p0, then abort
template <>
constexpr OperationFunction kOperation<OP_ABORT> = OpAbort;
// ask the wizard to quit, then abort
template <>
constexpr OperationFunction kOperation<OP_QUIT> = OpQuit;
// run the code at target p0; abort when it aborts
template <>
constexpr OperationFunction kOperation<OP_CALL> = OpCall;
// log text p0
template <>
constexpr OperationFunction kOperation<OP_LOG_TEXT> = OpLogText;
// sleep integer p0 milliseconds, at least 1
template <>
constexpr OperationFunction kOperation<OP_SLEEP> = OpSleep;
// RuntimeFlags word p0 = integer p1, keeping the old value; restore it with p2
template <>
constexpr OperationFunction kOperation<OP_SET_FLAG> = OpSetFlag;
// jump to p0 when RuntimeFlags word p2 is set, else to p1; the word keeps mask p3
template <>
constexpr OperationFunction kOperation<OP_IF_FLAG> = OpIfFlag;
// no effect
template <>
constexpr OperationFunction kOperation<OP_RESERVED_65> = NoEffect;
// no effect
template <>
constexpr OperationFunction kOperation<OP_RESERVED_66> = NoEffect;

constexpr int32_t kListedNumbers[] = {
#define KILN_OP(number, name, ...) number,
#include "format/opcodes.def"
#undef KILN_OP
};

constexpr bool ListedInOrder() {
  for (int32_t i = 0; i < kOpcodeCount; ++i) {
    if (kListedNumbers[i] != i + 1) return false;
  }
  return true;
}

static_assert(sizeof kListedNumbers / sizeof kListedNumbers[0] == kOpcodeCount,
              "opcodes.def lists every operation once");
static_assert(ListedInOrder(), "opcodes.def lists the operations in number order");

const OperationFunction kOperations[kOpcodeCount] = {
#define KILN_OP(number, name, ...) kOperation<name>,
#include "format/opcodes.def"
#undef KILN_OP
};

}  // namespace

int32_t NotYetBuilt(Operation&) { return 0; }

int32_t NoEffect(Operation&) { return 0; }

char* OutputVariable(Operation& op, int k) {
  uint32_t index = uint32_t(op.Raw(k));
  if (index < uint32_t(VAR_COUNT)) return Variables[index];
  op.failed = 1;
  return nullptr;
}

int32_t* FlagWord(Operation& op, int k) {
  uint32_t word = uint32_t(op.Raw(k));
  if (word < uint32_t(RF_WORD_COUNT)) return &RuntimeFlags[word];
  op.failed = 1;
  return nullptr;
}

int32_t ExecuteInstruction(const Instruction& instruction) {
  Operation op;
  memcpy(&op.instruction, &instruction, sizeof op.instruction);
  op.failed = 0;
  // Put back on return, so that CurrentParams never outlives the copy it
  // points at; an operation that ran nested code still reads its own
  // parameters from `op`, not through CurrentParams.
  const int32_t* outer = CurrentParams;
  CurrentParams = op.instruction.p;
  // Numbers outside the table take the normal end with nothing failed.
  uint32_t entry = uint32_t(op.instruction.opcode) - 1;
  int32_t result = entry < uint32_t(kOpcodeCount) ? kOperations[entry](op) : 0;
  CurrentParams = outer;
  if (result == 0) {
    int32_t& errors = RuntimeFlags[RF_ERROR_COUNT];
    errors = int32_t(uint32_t(errors) + uint32_t(op.failed));
  }
  return result;
}

}  // namespace kiln
