// The wizard frame: the one modal dialog of the interface (template 105),
// with Back, Next and Cancel and the area the page dialogs appear in. The
// navigation itself is decided in ui/navigation.h; this file carries it
// out on the windows.
#ifndef KILN_UI_FRAME_WIN_H
#define KILN_UI_FRAME_WIN_H

#include <windows.h>
#include <stdint.h>

namespace kiln {

// The frame's template id before DialogOffset.
constexpr int kFrameDialogId = 105;

INT_PTR CALLBACK FrameDialogProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);

// SetDlgItemTextA(dialog, 1000 + n, the expansion of `ref`); the frame's
// buttons are n = -999 (Next), -998 (Cancel), -997 (Back).
void SetItemTextRef(HWND dialog, int n, int32_t ref);
// Makes Cancel the default button after a failed install run, else Next.
void RestoreDefaultButton();
void EnableNextButton(bool on);
// Moves the frame's focus to `window` (WM_NEXTDLGCTL).
void FocusControl(HWND window);
// SendMessageA(pageWindow, message, 0, 0) when there is a page window.
void NotifyPage(UINT message);
// How every dialog procedure of the wizard ends a message it does not
// handle itself: ApplyControlColors, as the dialog procedure's result.
INT_PTR DialogColors(UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace kiln

#endif
