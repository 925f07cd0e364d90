// The install-files page: starts the install run on a worker thread when
// it is shown, shows its progress and the detail log, and moves the wizard
// on when the run ends.
#include <windows.h>
#include <commctrl.h>

#include "script/code_runner.h"
#include "script/detail_log.h"
#include "script/expand.h"
#include "script/frame_state.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "script/sections.h"
#include "ui/control_colors_win.h"
#include "ui/detail_log_win.h"
#include "ui/frame_win.h"
#include "ui/navigation.h"
#include "ui/pages_win.h"

namespace kiln {

namespace {

constexpr int kDetailsButtonId = 1027;
constexpr int kProgressBarId = 1004;
constexpr int kStatusTextId = 1006;
constexpr int kDetailListId = 1016;
constexpr int32_t kCopyDetailsText = LanguageString(30);
constexpr UINT kCopyCommand = 1;
constexpr int kMaxLineFetch = 32767;

// The worker of the last install run; kept (not closed at once) so that
// the end of the wizard can wait for it.
HANDLE InstallWorker;

DWORD WINAPI RunInstall(LPVOID progressBar) { return DWORD(InstallRun(progressBar)); }

HWND List() { return static_cast<HWND>(detailList); }

void SetUpList(HWND list) {
  RECT client;
  GetClientRect(list, &client);
  LVCOLUMNA column = {};
  column.mask = LVCF_WIDTH;
  column.cx = client.right - GetSystemMetrics(SM_CXHSCROLL);
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_LABELTIP, LVS_EX_LABELTIP);
  // A negative colour keeps the control's own.
  if (LoadedHeader->listBackColor >= 0) {
    SendMessageA(list, LVM_SETBKCOLOR, 0, LoadedHeader->listBackColor);
    SendMessageA(list, LVM_SETTEXTBKCOLOR, 0, LoadedHeader->listBackColor);
  }
  if (LoadedHeader->listTextColor >= 0) {
    SendMessageA(list, LVM_SETTEXTCOLOR, 0, LoadedHeader->listTextColor);
  }
}

void OnInitInstFiles(HWND page, const PageRecord& record) {
  HWND button = GetDlgItem(page, kDetailsButtonId);
  HWND status = GetDlgItem(page, kStatusTextId);
  HWND list = GetDlgItem(page, kDetailListId);
  detailsButton = button;
  AttachDetailLog(list, status);
  FocusControl(button);
  InstallProgressTotal = SumSelected(kSectionFieldInstructionCount);
  InstallProgressDone = 0;
  SetUpList(list);
  SetItemTextRef(page, 27, record.params[0]);

  const uint32_t flags = LoadedHeader->flags;
  if (flags & (HF_DETAILS_SHOWN | HF_DETAILS_NEVER)) {
    ShowWindow(button, SW_HIDE);
    if (flags & HF_DETAILS_NEVER) {
      detailsButton = nullptr;
    } else {
      ShowWindow(list, SW_SHOWNA);
    }
    FocusControl(status);
  }

  HWND bar = GetDlgItem(page, kProgressBarId);
  SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, kProgressRange));
  if (flags & HF_COLORED_PROGRESS) {
    // The colours as stored, negative ones included.
    SendMessageA(bar, PBM_SETBARCOLOR, 0, LoadedHeader->listTextColor);
    SendMessageA(bar, PBM_SETBKCOLOR, 0, LoadedHeader->listBackColor);
  }
}

void OnPageShown(HWND page) {
  if (InstallWorker) CloseHandle(InstallWorker);
  InstallWorker =
      CreateThread(nullptr, 0, RunInstall, GetDlgItem(page, kProgressBarId), 0, nullptr);
}

void OnDetailsClicked(HWND page) {
  ShowWindow(GetDlgItem(page, kDetailsButtonId), SW_HIDE);
  ShowWindow(List(), SW_SHOWNA);
  FocusControl(List());
}

void OnInstallDone() {
  if (Frame.quitCounter != 0) {
    Frame.resultCode = 2;
    RequestPageStep(NAV_QUIT);
    return;
  }
  ShowWindow(static_cast<HWND>(Frame.frameWindow), SW_SHOWNA);
  if (RuntimeFlags[RF_ABORTED] == 0) LogDetail(nullptr, Frame.currentRecord->params[1]);
  RequestPageStep(1);
}

int32_t ItemText(HWND list, int32_t item, char* out, int32_t size) {
  LVITEMA line = {};
  line.iSubItem = 0;
  line.pszText = out;
  line.cchTextMax = size;
  return int32_t(
      SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(item), reinterpret_cast<LPARAM>(&line)));
}

// Every line of the detail list, each followed by CR LF, as CF_TEXT. The
// install may still be logging: lines added after the count are left out,
// and a line that grew after it was measured is cut to the room measured.
void CopyDetails(HWND list, int32_t count) {
  static char measure[kMaxLineFetch + 1];
  SIZE_T size = 1;
  for (int32_t i = 0; i < count; ++i)
    size += SIZE_T(ItemText(list, i, measure, sizeof measure)) + 2;
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  char* text = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
  if (text) {
    SIZE_T used = 0;
    for (int32_t i = 0; i < count && used + 3 <= size; ++i) {
      SIZE_T room = size - used - 2;  // the CR LF and, at the end, the zero
      int32_t fetch = room > SIZE_T(kMaxLineFetch) ? kMaxLineFetch : int32_t(room);
      used += SIZE_T(ItemText(list, i, text + used, fetch));
      text[used++] = '\r';
      text[used++] = '\n';
    }
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
  } else if (block) {
    GlobalFree(block);
  }
  CloseClipboard();
}

void OnContextMenu(HWND page, LPARAM where) {
  HWND list = List();
  const int32_t count = int32_t(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  if (count <= 0) return;
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, kCopyCommand, ExpandString(nullptr, kCopyDetailsText));
  POINT at;
  if (where == -1) {  // the menu key
    RECT rect;
    GetWindowRect(list, &rect);
    at = {rect.left, rect.top};
  } else {
    at = {short(LOWORD(where)), short(HIWORD(where))};
  }
  UINT chosen =
      UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, page, nullptr));
  DestroyMenu(menu);
  if (chosen == kCopyCommand) CopyDetails(list, count);
}

}  // namespace

INT_PTR CALLBACK InstFilesDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitInstFiles(page, *reinterpret_cast<PageRecord*>(lParam));
      return FALSE;  // the focus is set explicitly
    case WM_WIZ_PAGE_SHOWN:
      OnPageShown(page);
      break;
    case WM_COMMAND:
      if (LOWORD(wParam) == kDetailsButtonId) OnDetailsClicked(page);
      break;
    case WM_WIZ_INSTALL_DONE:
      OnInstallDone();
      break;
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wParam) == List()) {
        OnContextMenu(page, lParam);
        return 0;
      }
      break;
  }
  return DialogColors(message, wParam, lParam);
}

void StopInstallWorker() {
  if (!InstallWorker) return;
  if (WaitForSingleObject(InstallWorker, 0) == WAIT_TIMEOUT) {
    CodeStopRequested = 1;
    WaitForSingleObject(InstallWorker, INFINITE);
    // The callbacks that follow the wizard run as usual.
    CodeStopRequested = 0;
  }
  CloseHandle(InstallWorker);
  InstallWorker = nullptr;
}

}  // namespace kiln
