// The licence page: the licence text in a read-only rich edit control, an
// optional accept control that Next waits for, and links opened by the
// shell.
#include <windows.h>
#include <richedit.h>
#include <shellapi.h>

#include "base/path_text.h"
#include "script/frame_state.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "ui/frame_win.h"
#include "ui/licence_rules.h"
#include "ui/pages_win.h"

namespace kiln {

namespace {

constexpr int kTextId = 1000;
constexpr int kAcceptId = 1034;
constexpr int kDeclineId = 1035;

// Raised when the page is being left, after which the accept control no
// longer changes the page's flags.
int32_t LicenceLeaving;
// Carries the read position from one stream callback to the next, since the cookie holds only the
// text pointer; it must be 0 before each EM_STREAMIN.
uint32_t LicenceStreamPos;

DWORD CALLBACK LicenceStreamCallback(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* written) {
  *written = NextLicencePiece(reinterpret_cast<const char*>(cookie), &LicenceStreamPos,
                              reinterpret_cast<char*>(buffer), size);
  // Zero means no error; the control keeps calling until a call reports 0 bytes written, which
  // ends the stream.
  return 0;
}

COLORREF LicenceBackColor() {
  const int32_t color = LoadedHeader->licenseBackColor;
  // A negative value is a negated system colour index: -15 gives GetSysColor(15), the button face.
  // Zero counts as a plain colour, black.
  return color < 0 ? GetSysColor(-color) : COLORREF(color);
}

void OnInitLicence(HWND page, const PageRecord& record) {
  const LicenceData data = SplitLicenceData(ResolveStringRef(record.params[0]));
  SetItemTextRef(page, 34, record.params[1]);
  SetItemTextRef(page, 35, record.params[2]);
  const bool accepted = StartsAccepted(record.flags);
  SendDlgItemMessageA(page, accepted ? kAcceptId : kDeclineId, BM_SETCHECK, BST_CHECKED, 0);
  EnableNextButton(accepted);

  HWND text = GetDlgItem(page, kTextId);
  FocusControl(text);
  SendMessageA(text, EM_AUTOURLDETECT, TRUE, 0);
  SendMessageA(text, EM_SETBKGNDCOLOR, 0, LPARAM(LicenceBackColor()));
  SendMessageA(text, EM_SETEVENTMASK, 0, ENM_LINK | ENM_KEYEVENTS);
  SendMessageA(text, EM_EXLIMITTEXT, 0, LPARAM(TextLength(data.text)));
  LicenceStreamPos = 0;
  EDITSTREAM stream = {reinterpret_cast<DWORD_PTR>(data.text), 0, LicenceStreamCallback};
  SendMessageA(text, EM_STREAMIN, WPARAM(data.format), reinterpret_cast<LPARAM>(&stream));
  LicenceLeaving = 0;
}

void OnAcceptChanged(HWND page) {
  PageRecord* record = Frame.currentRecord;
  const bool accepted =
      (SendDlgItemMessageA(page, kAcceptId, BM_GETCHECK, 0, 0) & BST_CHECKED) != 0;
  record->flags = WithAccepted(record->flags, accepted);
  EnableNextButton(accepted);
  RestoreDefaultButton();
}

void OpenLink(HWND page, const ENLINK& link) {
  // EM_GETTEXTRANGE takes no buffer size, so the range has to be checked before the text is
  // fetched into the fixed buffer.
  if (!LinkFits(link.chrg.cpMin, link.chrg.cpMax)) return;
  static char address[kLinkBufferSize];
  TEXTRANGEA range = {link.chrg, address};
  SendMessageA(link.nmhdr.hwndFrom, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  ShellExecuteA(page, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

// Enter in the text acts as Next, Escape as Cancel; the control still
// gets the key.
void OnTextKey(WPARAM key) {
  HWND frame = static_cast<HWND>(Frame.frameWindow);
  if (key == VK_RETURN) SendMessageA(frame, WM_COMMAND, 1, 0);
  if (key == VK_ESCAPE) SendMessageA(frame, WM_CLOSE, 0, 0);
}

}  // namespace

INT_PTR CALLBACK LicenceDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitLicence(page, *reinterpret_cast<PageRecord*>(lParam));
      break;
    case WM_COMMAND:
      // A button click has notification code 0. The sender is not examined, because
      // OnAcceptChanged reads the accept control's state whichever button was clicked.
      if (HIWORD(wParam) == 0 && LicenceLeaving == 0 &&
          (Frame.currentRecord->flags & PF_ACCEPT_CONTROL) != 0)
        OnAcceptChanged(page);
      break;
    case WM_NOTIFY: {
      // ENLINK and MSGFILTER both begin with an NMHDR, so its code decides which cast is valid.
      const NMHDR& header = *reinterpret_cast<NMHDR*>(lParam);
      if (header.code == EN_LINK) {
        const ENLINK& link = *reinterpret_cast<ENLINK*>(lParam);
        if (link.msg == WM_LBUTTONDOWN) OpenLink(page, link);
      } else if (header.code == EN_MSGFILTER) {
        const MSGFILTER& filter = *reinterpret_cast<MSGFILTER*>(lParam);
        if (filter.msg == WM_KEYDOWN) {
          OnTextKey(filter.wParam);
          // TRUE only marks the message as handled; the control takes its answer from
          // DWLP_MSGRESULT, so this does not swallow the key.
          return TRUE;
        }
      }
      break;
    }
    case WM_WIZ_PAGE_LEAVING:
      ++LicenceLeaving;
      break;
  }
  return DialogColors(message, wParam, lParam);
}

}  // namespace kiln
