#include "script/string_stack.h"

#include "script/runner_system.h"
#include "base/path_text.h"

namespace kiln {

StackNode* StringStack;

StackNode* NewStackNode() {
  return static_cast<StackNode*>(System.allocateZeroed(uint32_t(sizeof(StackNode))));
}

void PushStackNode(StackNode* node) {
  node->next = StringStack;
  StringStack = node;
}

bool PopString(char* out) {
  StackNode* top = StringStack;
  if (!top) return false;
  CopyString(out, top->text);
  StringStack = top->next;
  System.release(top);
  return true;
}

StackNode* StackNodeAt(uint32_t depth) {
  StackNode* node = StringStack;
  for (; node && depth > 0; --depth) node = node->next;
  return node;
}

}  // namespace kiln
