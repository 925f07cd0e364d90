#include "ui/frame_win.h"

#include "base/path_text.h"
#include "base/system_helpers_win.h"
#include "script/expand.h"
#include "script/frame_state.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "script/select_language.h"
#include "ui/control_colors_win.h"
#include "ui/message_box_win.h"
#include "ui/navigation.h"
#include "ui/pages_win.h"
#include "ui/wizard_win.h"

namespace kiln {

namespace {

constexpr int kNextId = 1;
constexpr int kCancelId = 2;
constexpr int kBackId = 3;
constexpr int kPageAnchorId = 1018;

// The frame's own handle: frameWindow goes back to 0 when the wizard ends,
// before EndDialog.
HWND FrameHandle;
// CaptionText followed by the page's caption.
char FrameCaption[2 * kTextSize];

HWND PageHandle() { return static_cast<HWND>(Frame.pageWindow); }

bool Aborted() { return RuntimeFlags[RF_ABORTED] != 0; }

KILN_REGISTER_ARGS void NotifyPageWith(uint32_t message, intptr_t wParam, intptr_t lParam) {
  if (PageHandle()) SendMessageA(PageHandle(), message, WPARAM(wParam), LPARAM(lParam));
}

KILN_REGISTER_ARGS void PresentPage(const PageRecord& page, uint32_t flags) {
  SetItemTextRef(FrameHandle, kNextId - 1000, page.nextText);
  SetItemTextRef(FrameHandle, kBackId - 1000, page.backText);
  SetItemTextRef(FrameHandle, kCancelId - 1000, page.cancelText);

  HWND back = GetDlgItem(FrameHandle, kBackId);
  const bool cancelEnabled = (flags & PF_CANCEL_ENABLED) != 0;
  ShowWindow(back, (flags & PF_BACK_VISIBLE) ? SW_SHOWNA : SW_HIDE);
  EnableWindow(back, (flags & PF_BACK_ENABLED) != 0);
  EnableNextButton((flags & PF_NEXT_ENABLED) != 0);
  EnableWindow(static_cast<HWND>(Frame.cancelButton), cancelEnabled);
  EnableMenuItem(GetSystemMenu(FrameHandle, FALSE), SC_CLOSE,
                 MF_BYCOMMAND | (cancelEnabled ? MF_ENABLED : MF_GRAYED));
  SendMessageA(back, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  if (Aborted()) {
    SendMessageA(FrameHandle, DM_SETDEFID, kCancelId, 0);
    FocusControl(static_cast<HWND>(Frame.cancelButton));
  } else {
    FocusControl(static_cast<HWND>(Frame.nextButton));
  }

  char* end = FrameCaption + TextLength(CopyString(FrameCaption, CaptionText));
  ExpandString(end, page.caption);
  SetWindowTextA(FrameHandle, FrameCaption);
}

KILN_REGISTER_ARGS void DestroyPage() { DestroyWindow(PageHandle()); }

KILN_REGISTER_ARGS bool CreatePage(PageRecord* page) {
  const WORD id = WORD(page->dialogId + DialogOffset);
  HWND dialog = CreateDialogParamA(ModuleInstance, MAKEINTRESOURCEA(id), FrameHandle,
                                   PageProcTable[page->kind], reinterpret_cast<LPARAM>(page));
  Frame.pageWindow = dialog;
  if (dialog == nullptr) return false;
  SetItemTextRef(dialog, 6, page->pageText);
  RECT anchor;
  GetWindowRect(GetDlgItem(FrameHandle, kPageAnchorId), &anchor);
  MapWindowPoints(nullptr, FrameHandle, reinterpret_cast<POINT*>(&anchor), 1);
  SetWindowPos(dialog, nullptr, anchor.left, anchor.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

KILN_REGISTER_ARGS void ShowPage() { ShowWindow(PageHandle(), SW_SHOWNA); }

KILN_REGISTER_ARGS void SendNavigate(int32_t step) {
  SendMessageA(static_cast<HWND>(Frame.frameWindow), WM_WIZ_NAVIGATE, WPARAM(intptr_t(step)), 0);
}

KILN_REGISTER_ARGS void ShowFrame() { ShowWindow(FrameHandle, SW_SHOWDEFAULT); }

KILN_REGISTER_ARGS void EndFrame(int32_t resultCode) {
  Frame.frameWindow = nullptr;
  EndDialog(FrameHandle, resultCode);
}

// Named and const, so that the copy comes from read-only data.
constexpr WizardWindows kFrameWindows = {NotifyPageWith, PresentPage,  DestroyPage, CreatePage,
                                         ShowPage,       SendNavigate, ShowFrame,   EndFrame};

void OnInitDialog(HWND frame) {
  WizardUi = kFrameWindows;
  FrameHandle = frame;
  Frame.frameWindow = frame;
  Frame.nextButton = GetDlgItem(frame, kNextId);
  Frame.cancelButton = GetDlgItem(frame, kCancelId);
  SetItemTextRef(frame, 28, LanguageString(0));
  SetClassLongPtrA(frame, GCLP_HICON, reinterpret_cast<LONG_PTR>(MainIcon));
  StartWizard();
}

// A command of a disabled button (Escape or the Close box while Cancel is
// disabled) is ignored; the frame's buttons navigate; anything else is
// the page's.
void OnCommand(HWND frame, WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  HWND control = GetDlgItem(frame, id);
  if (control) {
    SendMessageA(control, BM_SETSTATE, FALSE, 0);
    if (GetWindowLongA(control, GWL_STYLE) & WS_DISABLED) return;
  }
  if (!HandleFrameButton(id)) SendMessageA(PageHandle(), WM_COMMAND, wParam, lParam);
}

void OnSetPageWindow(WPARAM window) {
  DestroyWindow(PageHandle());
  Frame.pageWindow = reinterpret_cast<HWND>(window);
  FirstShowCheck();
}

// The background window hides while the frame is minimised and stays
// directly behind it.
void OnSize(WPARAM kind) {
  if (BackgroundWindow) {
    ShowWindow(static_cast<HWND>(BackgroundWindow), kind == SIZE_MINIMIZED ? SW_HIDE : SW_SHOW);
  }
}

void OnWindowPosChanged(HWND frame) {
  if (BackgroundWindow) {
    SetWindowPos(static_cast<HWND>(BackgroundWindow), frame, 0, 0, 0, 0,
                 SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  }
}

}  // namespace

INT_PTR CALLBACK FrameDialogProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(frame);
      return FALSE;  // the focus is set explicitly
    case WM_WIZ_NAVIGATE:
      NavigateWizard(int32_t(intptr_t(wParam)));
      break;
    case WM_COMMAND:
      OnCommand(frame, wParam, lParam);
      break;
    case WM_WIZ_SET_PAGE_WINDOW:
      OnSetPageWindow(wParam);
      return 0;
    case WM_QUERYENDSESSION:
      // No logging off or shutting down while the wizard is open.
      SetWindowLongPtrA(frame, DWLP_MSGRESULT, 0);
      return TRUE;
    case WM_SIZE:
      OnSize(wParam);
      break;
    case WM_WINDOWPOSCHANGED:
      OnWindowPosChanged(frame);
      break;
  }
  return DialogColors(message, wParam, lParam);
}

void SetItemTextRef(HWND dialog, int n, int32_t ref) {
  SetDlgItemTextA(dialog, 1000 + n, ExpandString(nullptr, ref));
}

void RestoreDefaultButton() {
  HWND button = static_cast<HWND>(Aborted() ? Frame.cancelButton : Frame.nextButton);
  SendMessageA(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void EnableNextButton(bool on) { EnableWindow(static_cast<HWND>(Frame.nextButton), on); }

void FocusControl(HWND window) {
  SendMessageA(static_cast<HWND>(Frame.frameWindow), WM_NEXTDLGCTL, WPARAM(window), TRUE);
}

void NotifyPage(UINT message) { NotifyPageWith(message, 0, 0); }

INT_PTR DialogColors(UINT message, WPARAM wParam, LPARAM lParam) {
  return reinterpret_cast<INT_PTR>(
      ApplyControlColors(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
}

}  // namespace kiln
