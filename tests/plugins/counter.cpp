// A plug-in function written in C++: the header's macro must export it
// under its plain name.
#include "plugin_stack.h"

namespace {
int calls;
}

KILN_PLUGIN_FUNCTION(Counter) {
  (void)parent;
  (void)stringSize;
  (void)variables;
  (void)extra;
  PushDecimal(stack, ++calls);
}
