// The string stack: a last-in, first-out list of texts that scripts and
// plug-ins share. Plug-ins push and pop nodes themselves, so the node
// layout and its allocation (zero-filled GlobalAlloc blocks, released with
// GlobalFree) are part of the plug-in interface:
//
//   +0                 next   the node below, or null (pointer-sized:
//                             4 bytes on i686, 8 on x86_64)
//   +sizeof(void*)     text   8192 bytes, a zero-terminated text
#ifndef KILN_SCRIPT_STRING_STACK_H
#define KILN_SCRIPT_STRING_STACK_H

#include <stddef.h>
#include <stdint.h>

#include "format/script_image.h"

namespace kiln {

struct StackNode {
  StackNode* next;
  char text[kTextSize];
};

static_assert(offsetof(StackNode, text) == sizeof(void*), "text follows the next pointer");
static_assert(sizeof(StackNode) == sizeof(void*) + kTextSize, "no padding in a node");
#if defined(__i386__)
static_assert(sizeof(StackNode) == 8196, "i686 nodes are 8196 bytes");
#elif defined(__x86_64__)
static_assert(sizeof(StackNode) == 8200, "x86_64 nodes are 8200 bytes");
#endif

// The top node, or null when the stack is empty. Plug-ins get its address.
extern StackNode* StringStack;

// A new zero-filled node from the system's allocator, or null.
StackNode* NewStackNode();
// Puts `node` (from NewStackNode) on top.
void PushStackNode(StackNode* node);
// Copies the top text (at most 8191 characters) to `out`, then unlinks and
// releases the top node. False, with `out` untouched, when the stack is
// empty.
bool PopString(char* out);
// The node `depth` steps below the top (0 = the top), or null when the
// stack is not that deep.
StackNode* StackNodeAt(uint32_t depth);

}  // namespace kiln

#endif
