// The string-stack instruction.
#include "format/script_image.h"
#include "script/expand.h"
#include "script/operation.h"
#include "script/string_stack.h"
#include "base/path_text.h"

namespace kiln {

// OP_STACK: push text p0; with p1, pop into variable p0; with p2, swap the
// top text with the text p2 entries below it. A script that reaches below
// the bottom of the stack is damaged.
int32_t OpStack(Operation& op) {
  uint32_t depth = uint32_t(op.Raw(2));
  if (depth != 0) {
    StackNode* other = StackNodeAt(depth);
    if (!other) return AbortDamagedScript();
    StackNode* top = StringStack;
    char* scratch = ParamSlots[0];
    CopyString(scratch, top->text);
    CopyString(top->text, other->text);
    CopyString(other->text, scratch);
    return 0;
  }
  if (op.Raw(1) != 0) {
    char* out = OutputVariable(op, 0);
    if (out && !PopString(out)) op.failed = 1;
    return 0;
  }
  StackNode* node = NewStackNode();
  if (!node) {
    op.failed = 1;
    return 0;
  }
  ExpandString(node->text, op.Raw(0));
  PushStackNode(node);
  return 0;
}

}  // namespace kiln
