// Operation numbers and parameter kinds, generated from opcodes.def.
#ifndef KILN_FORMAT_OPCODES_H
#define KILN_FORMAT_OPCODES_H

#include <stdint.h>

namespace kiln {

enum Opcode : int32_t {
#define KILN_OP(number, name, ...) name = number,
#include "opcodes.def"
#undef KILN_OP
};

constexpr int32_t kOpcodeCount = 67;
constexpr int kParamCount = 6;

// How an operation reads a parameter; opcodes.def describes each kind.
// A table row is written as OPERAND_##kind.
enum OperandKind : uint8_t {
  OPERAND_NONE,
  OPERAND_RAW,
  OPERAND_VAR,
  OPERAND_OPTVAR,
  OPERAND_WORD,
  OPERAND_ROOT,
  OPERAND_TARGET,
  OPERAND_RECORD,
  OPERAND_TEXT,
  OPERAND_PATH,
  OPERAND_INT,
  OPERAND_STRREF,
  OPERAND_MODAL,
};

}  // namespace kiln

#endif
