// The frame every operation runs in, and the operations the dispatcher
// knows by number (script/dispatch.cpp holds the table).
//
// An operation returns the instruction's result: 0 for the normal end, at
// which the dispatcher adds the failed flag to RuntimeFlags errorCount; a
// jump result (a raw target, which never comes with a failed flag); or
// CODE_ABORT. The frame owns the instruction's copy, and every parameter is
// read from it, so an operation that runs nested code still reads its own
// parameters afterwards.
//
// The parameters pK, as an operation reads them:
//   op.Raw(k)   the stored 32-bit value
//   op.Text(k)  the string reference pK expanded into ParamSlots, p0 to p4
//               each into its own slot k and p5 into slot 4 (no instruction
//               takes both p4 and p5 as text), so all the texts of one
//               instruction are there together
//   op.Path(k)  the text of pK, then CleanPath on it in its slot
//   op.Int(k)   ParseInt of the text of pK, expanded in the area (no slot)
// Text and Path take a slot of the caller's choosing where an instruction
// needs the other slots as buffers of its own.
#ifndef KILN_SCRIPT_OPERATION_H
#define KILN_SCRIPT_OPERATION_H

#include <stdint.h>

#include "base/check.h"
#include "base/register_args.h"
#include "format/script_image.h"
#include "script/expand.h"

namespace kiln {

// The slot of ParamSlots that is pK's own.
constexpr int OwnSlot(int k) { return k < kParamSlotCount - 1 ? k : kParamSlotCount - 1; }

struct Operation {
  Instruction instruction;  // this execution's own copy
  int32_t failed;           // 1 (or a count) when the operation failed

  int32_t Raw(int k) const {
    INVARIANT(k >= 0 && k < kInstructionParamCount);
    return instruction.p[k];
  }
  char* Text(int k);
  char* Text(int k, int slot);
  char* Path(int k);
  char* Path(int k, int slot);
  int32_t Int(int k) const;
};

// Every operation is called through the dispatcher's table.
#define KILN_OPERATION KILN_REGISTER_ARGS
using OperationFunction = KILN_OPERATION int32_t (*)(Operation& op);

// Variable raw pK, which the operation writes; null, with the failed flag
// set, when pK is not one of the 40 variables.
char* OutputVariable(Operation& op, int k);
// Word raw pK of RuntimeFlags; null, with the failed flag set, when pK is
// not one of the 16 words.
int32_t* FlagWord(Operation& op, int k);

// For an instruction that finds the script damaged: shows language string
// 23 ("the installer is damaged") with kFatalMessageStyle and returns
// CODE_ABORT.
int32_t AbortDamagedScript();

// Numbers with no effect by design (65, 66; 26 only ends RunCode).
KILN_OPERATION int32_t NoEffect(Operation& op);

// Flow (ops_flow.cpp).
KILN_OPERATION int32_t OpJump(Operation& op);
KILN_OPERATION int32_t OpAbort(Operation& op);
KILN_OPERATION int32_t OpQuit(Operation& op);
KILN_OPERATION int32_t OpCall(Operation& op);
KILN_OPERATION int32_t OpLogText(Operation& op);
KILN_OPERATION int32_t OpSleep(Operation& op);
// Strings (ops_strings.cpp).
KILN_OPERATION int32_t OpStrlen(Operation& op);
KILN_OPERATION int32_t OpAssignString(Operation& op);
KILN_OPERATION int32_t OpStrcmp(Operation& op);
KILN_OPERATION int32_t OpExpandEnv(Operation& op);
// Integers (ops_integers.cpp).
KILN_OPERATION int32_t OpIntCompare(Operation& op);
KILN_OPERATION int32_t OpIntOp(Operation& op);
KILN_OPERATION int32_t OpIntFormat(Operation& op);
// The string stack (ops_stack.cpp).
KILN_OPERATION int32_t OpStack(Operation& op);
// Runtime flag words (ops_flags.cpp).
KILN_OPERATION int32_t OpGetFlag(Operation& op);
KILN_OPERATION int32_t OpSetFlag(Operation& op);
KILN_OPERATION int32_t OpIfFlag(Operation& op);

}  // namespace kiln

#endif
