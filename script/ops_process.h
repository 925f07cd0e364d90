// The instructions that reach outside the installer: shell execution,
// processes, shortcuts and the reboot request, for the dispatcher's table
// (script/dispatch.cpp). The reboot request is byte logic and builds
// everywhere; the others exist only in the Windows runtime.
#ifndef KILN_SCRIPT_OPS_PROCESS_H
#define KILN_SCRIPT_OPS_PROCESS_H

#include <stdint.h>

#include "script/operation.h"

namespace kiln {

// Reboot request (ops_reboot.cpp).
KILN_OPERATION int32_t OpReboot(Operation& op);
// Shell execution and processes (ops_process_win.cpp).
KILN_OPERATION int32_t OpShellExecute(Operation& op);
KILN_OPERATION int32_t OpExec(Operation& op);
// Shortcut files (ops_shortcut_win.cpp).
KILN_OPERATION int32_t OpCreateShortcut(Operation& op);

}  // namespace kiln

#endif
