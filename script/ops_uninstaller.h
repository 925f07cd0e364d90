// OP_WRITE_UNINSTALLER, for the dispatcher's table (script/dispatch.cpp).
// It reads the runtime's own executable and exists only in the Windows
// runtime; the patch walk it relies on is in stub_patch.h.
#ifndef KILN_SCRIPT_OPS_UNINSTALLER_H
#define KILN_SCRIPT_OPS_UNINSTALLER_H

#include <stdint.h>

#include "script/operation.h"

namespace kiln {

KILN_OPERATION int32_t OpWriteUninstaller(Operation& op);

}  // namespace kiln

#endif
