// The confirm page: a label and the stored text of one variable, such as
// the folder about to be worked on.
#include "format/script_image.h"
#include "script/runtime_state.h"
#include "ui/control_colors_win.h"
#include "ui/frame_win.h"
#include "ui/pages_win.h"

namespace kiln {

namespace {

constexpr int kShownTextId = 1000;

// Parameter 0 is the label's string reference, parameter 3 the raw index
// of the variable whose buffer is shown as it stands (not expanded).
void OnInitConfirm(HWND page, const PageRecord& record) {
  SetItemTextRef(page, 29, record.params[0]);
  const uint32_t variable = uint32_t(record.params[3]);
  SetDlgItemTextA(page, kShownTextId, variable < uint32_t(VAR_COUNT) ? Variables[variable] : "");
}

}  // namespace

INT_PTR CALLBACK ConfirmDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) OnInitConfirm(page, *reinterpret_cast<PageRecord*>(lParam));
  return DialogColors(message, wParam, lParam);
}

}  // namespace kiln
