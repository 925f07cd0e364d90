// The table the frame picks a page's dialog procedure from, by page kind.
#include "ui/frame_win.h"
#include "ui/pages_win.h"

namespace kiln {

namespace {

// Kinds 0 to 2 get their own procedures with the choice pages; until then
// their dialogs show only what their templates hold.
INT_PTR CALLBACK PlainPageProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  return DialogColors(message, wParam, lParam);
}

}  // namespace

const DLGPROC PageProcTable[5] = {PlainPageProc, PlainPageProc, PlainPageProc, InstFilesDialogProc,
                                  ConfirmDialogProc};

}  // namespace kiln
