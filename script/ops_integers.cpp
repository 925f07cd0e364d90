// Integer instructions: comparison, arithmetic and formatting. Integers
// are signed 32-bit values and every result wraps to 32 bits.
#include "format/script_image.h"
#include "script/expand.h"
#include "script/int_format.h"
#include "script/operation.h"
#include "base/path_text.h"

namespace kiln {

namespace {

enum IntOperation : int32_t {
  INT_ADD = 0,
  INT_SUBTRACT = 1,
  INT_MULTIPLY = 2,
  INT_DIVIDE = 3,
  INT_OR = 4,
  INT_AND = 5,
  INT_XOR = 6,
  INT_NOT = 7,
  INT_LOGICAL_OR = 8,
  INT_LOGICAL_AND = 9,
  INT_REMAINDER = 10,
  INT_SHIFT_LEFT = 11,
  INT_SHIFT_RIGHT = 12,
};

constexpr int32_t kMinInt = -2147483647 - 1;

// Sets `failed` for a division by 0, which gives 0. The one quotient that
// does not fit, -2147483648 / -1, wraps to -2147483648, its remainder is 0.
int32_t Calculate(int32_t operation, int32_t a, int32_t b, int32_t* failed) {
  uint32_t x = uint32_t(a);
  uint32_t y = uint32_t(b);
  switch (operation) {
    case INT_ADD:
      return int32_t(x + y);
    case INT_SUBTRACT:
      return int32_t(x - y);
    case INT_MULTIPLY:
      return int32_t(x * y);
    case INT_DIVIDE:
    case INT_REMAINDER:
      if (b == 0) {
        *failed = 1;
        return 0;
      }
      if (a == kMinInt && b == -1) return operation == INT_DIVIDE ? kMinInt : 0;
      return operation == INT_DIVIDE ? a / b : a % b;
    case INT_OR:
      return int32_t(x | y);
    case INT_AND:
      return int32_t(x & y);
    case INT_XOR:
      return int32_t(x ^ y);
    case INT_NOT:
      return a == 0;
    case INT_LOGICAL_OR:
      return a != 0 || b != 0;
    case INT_LOGICAL_AND:
      return a != 0 && b != 0;
    case INT_SHIFT_LEFT:
      return int32_t(x << (y & 31));
    case INT_SHIFT_RIGHT: {
      // The sign bit is copied in, whatever the compiler does with >> on
      // negative values.
      uint32_t shift = y & 31;
      return a < 0 ? int32_t(~(~x >> shift)) : int32_t(x >> shift);
    }
    default:
      return a;
  }
}

}  // namespace

// OP_INT_COMPARE: jump to p2, p3 or p4 as integer p0 is equal to, below or
// above integer p1; compared without sign when p5 is not 0.
int32_t OpIntCompare(Operation& op) {
  int32_t a = op.Int(0);
  int32_t b = op.Int(1);
  if (a == b) return op.Raw(2);
  bool below = op.Raw(5) == 0 ? a < b : uint32_t(a) < uint32_t(b);
  return below ? op.Raw(3) : op.Raw(4);
}

// OP_INT_OP: variable p0 = integer p1 (operation p3) integer p2, in
// decimal; failed on a division or remainder by 0.
int32_t OpIntOp(Operation& op) {
  char* out = OutputVariable(op, 0);
  if (!out) return 0;
  int32_t a = op.Int(1);
  int32_t b = op.Int(2);
  FormatInt(out, Calculate(op.Raw(3), a, b, &op.failed));
  return 0;
}

// OP_INT_FORMAT: variable p0 = integer p2 formatted by text p1, which must
// hold exactly one integer conversion; another format fails and gives the
// empty text.
int32_t OpIntFormat(Operation& op) {
  char* out = OutputVariable(op, 0);
  if (!out) return 0;
  const char* format = op.Text(1);
  int32_t value = op.Int(2);
  if (!FormatInteger(out, format, value)) op.failed = 1;
  return 0;
}

}  // namespace kiln
