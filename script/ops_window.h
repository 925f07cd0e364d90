// The instructions that talk to windows: the message box, finding windows
// and sending them messages, the wizard's controls, their colours, images
// and fonts, and the frame's redrawing, for the dispatcher's table
// (script/dispatch.cpp). The message box goes through RunnerSystem and
// builds everywhere; the others exist only in the Windows runtime.
//
// Window handles travel through variables as signed 32-bit decimal texts,
// the way VAR_PARENT_WINDOW shows the frame: a handle is read back by
// sign extension, which is how 64-bit Windows shares handles with 32-bit
// code.
#ifndef KILN_SCRIPT_OPS_WINDOW_H
#define KILN_SCRIPT_OPS_WINDOW_H

#include <stdint.h>

#include "script/operation.h"

namespace kiln {

// The message box (ops_message_box.cpp).
KILN_OPERATION int32_t OpMessageBox(Operation& op);
// Windows, controls and the frame (ops_window_win.cpp).
KILN_OPERATION int32_t OpFindWindow(Operation& op);
KILN_OPERATION int32_t OpSendMessage(Operation& op);
KILN_OPERATION int32_t OpIsWindow(Operation& op);
KILN_OPERATION int32_t OpGetDlgItem(Operation& op);
KILN_OPERATION int32_t OpSetCtlColors(Operation& op);
KILN_OPERATION int32_t OpShowWindow(Operation& op);
KILN_OPERATION int32_t OpBringToFront(Operation& op);
KILN_OPERATION int32_t OpShowDetails(Operation& op);
KILN_OPERATION int32_t OpLockWindow(Operation& op);
// Images and fonts (ops_window_look_win.cpp).
KILN_OPERATION int32_t OpSetImage(Operation& op);
KILN_OPERATION int32_t OpCreateFont(Operation& op);

}  // namespace kiln

#endif
