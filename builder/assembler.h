// Instructions written as text, one a line:
//
//   ; a comment (also # ...)
//   init:                          a label names the next instruction
//     assign_string $0 "hello"     operation, then its operands p0, p1, ...
//     strcmp $0 "hello" equal different
//   equal:
//     log_text "equal"
//     jump done
//   different:
//     abort L:23                   language string 23
//   done:
//     return
//
// builder/README.md holds the full reference; in short, how an operand is
// written depends on the kind opcodes.def gives the parameter:
//   RAW, NONE   a number: 12, -1, 0x20; a RAW operand may also name a
//               record the caller supplies: that record's length
//   VAR         $0..$39, $INSTDIR or INSTDIR, or 0..39
//   OPTVAR      as VAR, or none (-1) or another negative number
//   WORD        a RuntimeFlags word: errorCount, ... or 0..15
//   ROOT        HKCR HKCU HKLM HKU HKCC SHCTX (0), or a number
//   TARGET      a label, next (0), a number, or $n (read from variable n)
//   RECORD      a record name the caller supplies, or a record position
//   TEXT, PATH, INT, STRREF
//               "a text" in the builder's text syntax, or a bare $n, $NAME
//               or number standing for that text, or L:n (language string
//               n); "" is reference 0
// Operands after the last one given are 0. A string literal holds any byte
// but a line break; backslashes are plain characters and the dollar sign
// escapes: $" a quote, $\n $\r $\t, $\xNN a byte, every other $ code as the
// text syntax has it.
//
//   .raw OPCODE P0 ... P5     an instruction given as plain numbers
#ifndef KILN_BUILDER_ASSEMBLER_H
#define KILN_BUILDER_ASSEMBLER_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "builder/script_builder.h"

namespace kiln::builder {

// A problem in the text; line and column are 1-based.
class AssemblyError : public std::runtime_error {
 public:
  AssemblyError(size_t line, size_t column, const std::string& detail);
  size_t line() const { return line_; }
  size_t column() const { return column_; }
  const std::string& detail() const { return detail_; }

 private:
  size_t line_;
  size_t column_;
  std::string detail_;
};

// Label names of one script, shared by the pieces of code that go into it
// (the TOML reader's [[instruction]] entries and its assembly text).
struct LabelTable {
  std::map<std::string, int> ids;  // name -> ScriptBuilder label
  std::set<std::string> bound;     // names that already name an instruction

  // The ScriptBuilder label of `name`, made in `script` on first use.
  int Id(const std::string& name, ScriptBuilder& script);
  // Binds `name` to the next instruction `script` emits; false, binding
  // nothing, when the name already labels an instruction.
  bool Define(const std::string& name, ScriptBuilder& script);
};

struct AssemblyOptions {
  // Record names for RECORD operands: name -> position after the image.
  std::map<std::string, int32_t> records;
  // The same names as RAW operands: name -> the record's length (the patch
  // record size that write_uninstaller takes).
  std::map<std::string, int32_t> recordSizes;
  // Labels known from elsewhere; null: the text's own labels only.
  LabelTable* labels = nullptr;
};

// The highest language string an operand names (L:n, or $(L:n) inside a
// text), for the caller to check against its language tables.
struct LanguageOperand {
  int number;
  size_t line;
  size_t column;
};

struct Assembly {
  std::map<std::string, int32_t> labels;  // labels defined here -> code index
  std::vector<LanguageOperand> languageUses;
};

// Appends the instructions of `source` to `script` and binds its labels.
// Every label a jump names must be defined by the text or be bound in
// options.labels. Throws AssemblyError; `script` may then hold part of the
// text's instructions.
Assembly Assemble(std::string_view source, ScriptBuilder& script,
                  const AssemblyOptions& options = {});

// A string literal's contents (between the quotes) in the builder's text
// syntax, with the assembler's escapes ($" $\n $\r $\t $\xNN) replaced by
// their bytes. Throws AssemblyError with line 0 and the column in `body`.
std::string LiteralText(std::string_view body);

}  // namespace kiln::builder

#endif
