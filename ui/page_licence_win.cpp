// The licence page. Until its procedure is written the dialog shows only
// what its template holds.
#include "ui/frame_win.h"
#include "ui/pages_win.h"

namespace kiln {

INT_PTR CALLBACK LicenceDialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  return DialogColors(message, wParam, lParam);
}

}  // namespace kiln
