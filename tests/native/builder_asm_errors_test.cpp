// Text the assembler refuses, and where it says the problem is.
#include <gtest/gtest.h>

#include <string>

#include "builder/assembler.h"
#include "builder/script_builder.h"

namespace kiln::builder {
namespace {

struct ErrorCase {
  const char* source;
  size_t line;
  size_t column;
  const char* message;  // a part of the detail
};

TEST(BuilderAsmErrors, ReportLineColumnAndCause) {
  const ErrorCase cases[] = {
      // Operations and operand counts.
      {"frob 1", 1, 1, "unknown operation \"frob\""},
      {"assign $0 \"x\"", 1, 1, "unknown operation \"assign\""},
      {"  return 1", 1, 10, "return takes no operands"},
      {"jump a b", 1, 8, "jump takes at most 1 operands"},
      {"log_text \"a\" \"b\"", 1, 14, "log_text takes at most 1 operands"},
      {"\"text\"", 1, 1, "expected an operation name"},
      // Variables.
      {"strlen $40 \"x\"", 1, 8, "bad variable $40"},
      {"strlen 40 \"x\"", 1, 8, "bad variable 40"},
      {"strlen -1 \"x\"", 1, 8, "bad variable -1"},
      {"strlen $SYSDIR \"x\"", 1, 8, "bad variable $SYSDIR"},
      {"strlen $FOO \"x\"", 1, 8, "bad variable $FOO"},
      {"strlen \"$0\" \"x\"", 1, 8, "strlen p0 (VAR): bad variable"},
      {"strlen instdir \"x\"", 1, 8, "bad variable instdir"},
      {"exec \"x\" never", 1, 10, "or none"},
      {"jump $40", 1, 6, "bad variable $40"},
      // Other kinds.
      {"get_flag $0 16", 1, 13, "bad flag word 16"},
      {"get_flag $0 errors", 1, 13, "bad flag word errors"},
      {"read_reg $0 HKXX \"k\"", 1, 13, "expected HKCR, HKCU"},
      {"show_details \"8\"", 1, 14, "show_details p0 (RAW): expected a number"},
      {"delete_file \"a\" DELETE_AT_REBOOT|DELETE_NOW", 1, 34, "not DELETE_NOW"},
      {"delete_file \"a\" MB_OK|", 1, 23, "not an empty name"},
      {"delete_file \"a\" 0x1G", 1, 17, "bad number 0x1G"},
      {"show_window 1 2 \"x\" 4", 1, 17, "p2 (NONE): not read"},
      {"extract_file 0 \"a\" nosuch", 1, 20, "unknown record nosuch"},
      {"log_text INSTDIR", 1, 10, "write $INSTDIR for the variable's text"},
      {"jump L:5", 1, 6, "expected a label, next, a number or a $variable"},
      {"abort L:16384", 1, 7, "language string number above 16383"},
      {"stack \"x\" 1", 1, 7, "stack p0 (VAR): bad variable"},
      // Labels.
      {"jump nowhere\nreturn", 1, 6, "unknown label \"nowhere\""},
      {"a: return\n  a: return", 2, 3, "label \"a\" defined twice"},
      {"return\nend:", 2, 1, "label \"end\" names no instruction"},
      {"next: return", 1, 1, "\"next\" cannot be a label name"},
      {"return a: return", 1, 8, "must start the line"},
      // Numbers.
      {"show_details 1x", 1, 14, "bad number 1x"},
      {"show_details 0x1FFFFFFFF", 1, 14, "fits 32 bits"},
      {"show_details -2147483649", 1, 14, "fits 32 bits"},
      {"show_details 1, , 2", 1, 17, "a comma without an operand before it"},
      {"show_details 1,", 1, 15, "a comma without an operand after it"},
      {"show_details 1)", 1, 15, "unexpected ')' after 1"},
      // Strings and the text syntax, with the column of the fault.
      {"log_text \"abc", 1, 10, "no closing quote"},
      {"log_text \"abc$\"", 1, 10, "no closing quote"},
      {"log_text \"ab$X\"", 1, 13, "unknown name $X"},
      {"log_text \"a$\\qb\"", 1, 12, "expected $\\n, $\\r, $\\t or $\\xNN"},
      {"log_text \"a$\\x0G\"", 1, 12, "expected $\\n"},
      {"log_text \"a$\\x00\"", 1, 12, "zero byte"},
      {"log_text \"$\\r$\\n$(L:x)\"", 1, 17, "$(L:n)"},
      {"log_text $(L:2", 1, 10, "'$(' without ')'"},
      {"log_text $7\"x\"", 1, 12, "unexpected '\"' after $7"},
      {"log_text $100", 1, 10, "does not exist"},
      // .raw
      {".raw", 1, 1, ".raw takes the opcode"},
      {".raw 1 2 3 4 5 6 7 8", 1, 1, ".raw takes the opcode"},
      {".raw 1 $0", 1, 8, "plain numbers only"},
      {"; fine\n\n  # fine\n  @", 4, 3, "unexpected character '@'"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.source);
    ScriptBuilder script;
    try {
      Assemble(c.source, script);
      ADD_FAILURE() << "accepted: " << c.source;
    } catch (const AssemblyError& error) {
      EXPECT_EQ(error.line(), c.line) << error.what();
      EXPECT_EQ(error.column(), c.column) << error.what();
      EXPECT_NE(error.detail().find(c.message), std::string::npos) << error.what();
      EXPECT_EQ(std::string(error.what())
                    .rfind("line " + std::to_string(c.line) + ", column " +
                               std::to_string(c.column) + ": ",
                           0),
                0u);
    }
  }
}

}  // namespace
}  // namespace kiln::builder
