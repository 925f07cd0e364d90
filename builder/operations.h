// The operation table as the builder reads it: number, name and parameter
// kinds of every operation, from format/opcodes.def, shared by the
// assembler, the disassembler and the TOML reader.
#ifndef KILN_BUILDER_OPERATIONS_H
#define KILN_BUILDER_OPERATIONS_H

#include <stdint.h>

#include <string>
#include <string_view>

#include "format/opcodes.h"

namespace kiln::builder {

struct OperationInfo {
  int32_t number;
  const char* name;  // as defined, e.g. "OP_ASSIGN_STRING"
  OperandKind kinds[kParamCount];
  // Parameters up to the last one the operation reads; text gives at most
  // this many operands.
  int operandCount;
};

// The operation with this number, or null (0, 68 and above).
const OperationInfo* FindOperation(int32_t number);
// The operation with this name, with or without the OP_ prefix and in any
// case; null when there is none.
const OperationInfo* FindOperation(std::string_view name);

// How assembly text writes the operation: the name in lower case without
// OP_, e.g. "assign_string".
std::string Mnemonic(const OperationInfo& operation);

// The kind of parameter k in an instruction whose stored parameters are
// `params`: the table's kind, except that OPERAND_MODAL becomes the kind
// that the instruction's raw selector parameters choose (a parameter that
// the chosen mode does not read comes out as OPERAND_NONE).
OperandKind ParamKind(const OperationInfo& operation, int k, const int32_t* params);

// The kind's name as opcodes.def writes it, e.g. "TEXT".
const char* KindName(OperandKind kind);

// RuntimeFlags word names (autoClose, errorCount, ...): the word's number,
// or -1; and the name of word w, or null for the unnamed words 6 and 15.
int FlagWordIndex(std::string_view name);
const char* FlagWordName(int word);

// The name of callback slot `slot` (init, success, ..., reboot_failed), as
// descriptions and assembly listings write it, or null past CB_COUNT.
const char* CallbackName(int slot);

// Registry root names (HKCR, HKCU, HKLM, HKU, HKCC, SHCTX for 0): the
// handle value, or false when the name is unknown; and the short name of
// a value, or null.
bool RegistryRootValue(std::string_view name, uint32_t& value);
const char* RegistryRootName(uint32_t value);

}  // namespace kiln::builder

#endif
