// The colours a script attaches to controls of the wizard: every dialog
// procedure of the wizard ends the messages it does not handle itself in
// ApplyControlColors, so a WM_CTLCOLOR* message is answered from the
// ControlColors record (format/script_image.h) whose address the control
// keeps in its user-data word (GWLP_USERDATA; 0 for none).
#ifndef KILN_UI_CONTROL_COLORS_WIN_H
#define KILN_UI_CONTROL_COLORS_WIN_H

#include <windows.h>

namespace kiln {

// For WM_CTLCOLOREDIT to WM_CTLCOLORSTATIC (not WM_CTLCOLORMSGBOX) and a
// control with a record: sets the text colour (CC_TEXT), the background
// mode (always) and the text background (CC_BACK) on `dc`, and with
// CC_BRUSH replaces the record's brush by a new one. Returns the record's
// brush, or 0 (the system's colouring) for any other message, a control
// without a record, or a record that never made a brush.
HBRUSH ApplyControlColors(UINT message, HDC dc, HWND control);

}  // namespace kiln

#endif
