#include "ui/detail_log_win.h"

#include <commctrl.h>

#include "script/detail_log.h"

namespace kiln {

namespace {

KILN_REGISTER_ARGS void SetStatus(void* status, const char* text) {
  SetWindowTextA(static_cast<HWND>(status), text);
}

KILN_REGISTER_ARGS int32_t ItemCount(void* list) {
  return int32_t(SendMessageA(static_cast<HWND>(list), LVM_GETITEMCOUNT, 0, 0));
}

KILN_REGISTER_ARGS void PutLine(void* list, int32_t index, const char* text, bool replace) {
  HWND view = static_cast<HWND>(list);
  LVITEMA item = {};
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.iSubItem = 0;
  item.pszText = const_cast<char*>(text);
  SendMessageA(view, replace ? LVM_SETITEMA : LVM_INSERTITEMA, 0, LPARAM(&item));
  SendMessageA(view, LVM_ENSUREVISIBLE, WPARAM(index), FALSE);
}

// Named and const, so that the copy comes from read-only data.
constexpr DetailLogWindows kDetailWindows = {SetStatus, ItemCount, PutLine};

}  // namespace

void AttachDetailLog(HWND list, HWND status) {
  DetailWindows = kDetailWindows;
  statusText = status;
  detailList = list;
}

}  // namespace kiln
