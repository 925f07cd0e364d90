// String instructions: length, part, comparison and environment expansion.
#include <string.h>

#include "format/script_image.h"
#include "script/expand.h"
#include "script/operation.h"
#include "script/runner_system.h"
#include "base/path_text.h"

namespace kiln {

// OP_STRLEN: variable p0 = the length of text p1, in decimal.
int32_t OpStrlen(Operation& op) {
  char* out = OutputVariable(op, 0);
  if (out) FormatInt(out, int32_t(strlen(op.Text(1))));
  return 0;
}

// OP_ASSIGN_STRING: variable p0 = at most p2 characters of text p1 from
// character p3 on. A negative start counts from the end, a negative length
// leaves that many characters off the end; a length stored as raw 0 (the
// empty reference) means no limit, while a length that reads as 0 gives
// the empty text.
int32_t OpAssignString(Operation& op) {
  char* out = OutputVariable(op, 0);
  if (!out) return 0;
  int32_t length = op.Int(2);
  int32_t start = op.Int(3);
  const char* text = op.Text(1);
  out[0] = 0;
  if (op.Raw(2) != 0 && length == 0) return 0;
  int32_t textLength = int32_t(strlen(text));
  if (start < 0) {
    start += textLength;
    if (start < 0) return 0;
  }
  if (start > textLength) start = textLength;
  CopyString(out, text + start);
  if (length == 0) return 0;
  if (length < 0) {
    length += int32_t(strlen(out));
    if (length < 0) length = 0;
  }
  if (length < kTextSize) out[length] = 0;
  return 0;
}

// OP_STRCMP: jump to p2 when texts p0 and p1 are equal, else to p3; case
// is ignored when p4 is 0.
int32_t OpStrcmp(Operation& op) {
  const char* a = op.Text(0);
  const char* b = op.Text(1);
  int difference = op.Raw(4) == 0 ? System.compareNoCase(a, b) : System.compare(a, b);
  return difference == 0 ? op.Raw(2) : op.Raw(3);
}

// OP_EXPAND_ENV: variable p0 = text p1 with its environment variables
// expanded; failed (and empty) when that fails or, with p2, changes nothing.
int32_t OpExpandEnv(Operation& op) {
  char* out = OutputVariable(op, 0);
  if (!out) return 0;
  const char* text = op.Text(1);
  uint32_t needed = System.expandEnvironment(text, out, kTextSize);
  if (needed == 0 || (op.Raw(2) != 0 && System.compare(out, text) == 0)) {
    op.failed = 1;
    out[0] = 0;
  }
  // A text too long for the variable leaves it unterminated.
  out[kTextSize - 1] = 0;
  return 0;
}

}  // namespace kiln
