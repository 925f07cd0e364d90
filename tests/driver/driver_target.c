/* A small program in the shape of the installer's wizard, for the test
 * driver's own tests: a frame dialog "Kiln Driver Target" with Back (3),
 * Next (1), Cancel (2) and the hidden static 1018, and inside it a page
 * dialog with a static text 1006 "Ready to install", a check box 1034, a
 * button 1035 that copies the list's items to the clipboard (one line
 * each, CR LF ended), a one-column list view 1016 and a progress bar 1004
 * at 75 of 20..180. Next has the focus at start.
 *
 * Next sets the text to "Installing" and disables Back; Back sets it to
 * "Back"; Cancel (or closing the frame) ends the program with exit code 7.
 * With the argument /box the frame first shows a message box titled
 * "Kiln Driver Box" over itself; once it is closed the text reads
 * "Box closed". */
#include <windows.h>
#include <commctrl.h>
#include <string.h>

#include "driver_target.h"

enum { kCancelExitCode = 7, kShowBox = WM_APP + 1 };

static const char *const kItems[] = {"alpha", "beta two", "gamma, three"};
static int showBox;
static HWND page;

static void CopyItems(void) {
  char text[256] = "";
  for (size_t i = 0; i < sizeof kItems / sizeof kItems[0]; ++i) {
    strcat(text, kItems[i]);
    strcat(text, "\r\n");
  }
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
  if (!memory) return;
  memcpy(GlobalLock(memory), text, strlen(text) + 1);
  GlobalUnlock(memory);
  if (OpenClipboard(page) && EmptyClipboard() && SetClipboardData(CF_TEXT, memory)) memory = NULL;
  CloseClipboard();
  if (memory) GlobalFree(memory);
}

static void FillPage(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_ITEMS);
  RECT area;
  GetClientRect(list, &area);
  LVCOLUMNA column;
  memset(&column, 0, sizeof column);
  column.mask = LVCF_WIDTH;
  column.cx = area.right - area.left;
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, (LPARAM)&column);
  for (size_t i = 0; i < sizeof kItems / sizeof kItems[0]; ++i) {
    LVITEMA item;
    memset(&item, 0, sizeof item);
    item.mask = LVIF_TEXT;
    item.iItem = (int)i;
    item.pszText = (char *)kItems[i];
    SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
  }
  SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETRANGE32, 20, 180);
  SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETPOS, 75, 0);
}

static INT_PTR CALLBACK PageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  if (message == WM_INITDIALOG) {
    FillPage(dialog);
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDC_COPY) {
    CopyItems();
    return TRUE;
  }
  return FALSE;
}

static INT_PTR CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (message) {
    case WM_INITDIALOG:
      page = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_TARGET_PAGE), frame,
                                PageProc, 0);
      ShowWindow(page, SW_SHOW);
      if (showBox) PostMessageA(frame, kShowBox, 0, 0);
      SetFocus(GetDlgItem(frame, IDOK));
      return FALSE;
    case kShowBox:
      /* A modal dialog shows itself once its queue is first idle, which
       * is later than this. */
      ShowWindow(frame, SW_SHOW);
      MessageBoxA(frame, "A message over the frame.", "Kiln Driver Box", MB_OK);
      SetDlgItemTextA(page, IDC_HEADLINE, "Box closed");
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          SetDlgItemTextA(page, IDC_HEADLINE, "Installing");
          EnableWindow(GetDlgItem(frame, IDC_BACK), FALSE);
          return TRUE;
        case IDC_BACK:
          SetDlgItemTextA(page, IDC_HEADLINE, "Back");
          return TRUE;
        case IDCANCEL:
          EndDialog(frame, kCancelExitCode);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)previous;
  (void)show;
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&classes);
  showBox = strstr(commandLine, "/box") != NULL;
  return (int)DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_TARGET_FRAME), NULL, FrameProc, 0);
}
