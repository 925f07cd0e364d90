// The plug-in call instruction, for the dispatcher's table
// (script/dispatch.cpp). It loads DLLs and exists only in the Windows
// runtime; the list of loaded plug-ins is in plugins.h.
#ifndef KILN_SCRIPT_OPS_PLUGIN_H
#define KILN_SCRIPT_OPS_PLUGIN_H

#include <stdint.h>

#include "script/operation.h"

namespace kiln {

// ops_plugin_win.cpp
KILN_OPERATION int32_t OpCallDll(Operation& op);

}  // namespace kiln

#endif
