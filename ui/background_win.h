// The background window: an optional popup over the work area behind the
// wizard, painted with the script's vertical gradient and the installer's
// caption. The launch sequence registers its class and creates it when
// the script header's top colour is not 0xFFFFFFFF; it is shown only
// while the wizard runs.
#ifndef KILN_UI_BACKGROUND_WIN_H
#define KILN_UI_BACKGROUND_WIN_H

#include <windows.h>

namespace kiln {

// The window class of the background window.
inline constexpr char kBackgroundClass[] = "_Qb";

// The procedure of class "_Qb": paints the gradient and the caption, and
// keeps the window inactive and directly below the wizard frame.
LRESULT CALLBACK BackgroundWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers class "_Qb" with BackgroundWindowProc and icon MainIcon, no
// class style, cursor, brush or menu. False when RegisterClassA fails.
bool RegisterBackgroundClass();

// A popup of class "_Qb" covering the work area, a tool window (no task
// bar button), not yet shown; null when it cannot be created.
HWND CreateBackgroundWindow();

}  // namespace kiln

#endif
