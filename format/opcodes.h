// Operation numbers, generated from opcodes.def.
#ifndef KILN_FORMAT_OPCODES_H
#define KILN_FORMAT_OPCODES_H

#include <stdint.h>

namespace kiln {

enum Opcode : int32_t {
#define KILN_OP(number, name) name = number,
#include "opcodes.def"
#undef KILN_OP
};

constexpr int32_t kOpcodeCount = 67;

}  // namespace kiln

#endif
