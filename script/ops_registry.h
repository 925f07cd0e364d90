// The registry and INI-file instructions, for the dispatcher's table
// (script/dispatch.cpp). They call the Win32 registry and profile
// functions and exist only in the Windows runtime.
#ifndef KILN_SCRIPT_OPS_REGISTRY_H
#define KILN_SCRIPT_OPS_REGISTRY_H

#include <stdint.h>

#include "script/operation.h"

namespace kiln {

// INI files (ops_ini_win.cpp).
KILN_OPERATION int32_t OpWriteIni(Operation& op);
KILN_OPERATION int32_t OpReadIni(Operation& op);
// Registry values and keys (ops_registry_win.cpp).
KILN_OPERATION int32_t OpDeleteReg(Operation& op);
KILN_OPERATION int32_t OpWriteReg(Operation& op);
KILN_OPERATION int32_t OpReadReg(Operation& op);
KILN_OPERATION int32_t OpEnumReg(Operation& op);

}  // namespace kiln

#endif
