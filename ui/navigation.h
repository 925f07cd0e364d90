// The wizard's page navigation, decided without windows: which callbacks
// run, which pages are skipped, when the wizard ends. What is done to the
// windows goes through WizardWindows, which the frame (ui/frame_win.cpp)
// fills with Win32 calls and the native tests with a recording fake.
//
// A page (PageRecord) passes through, in a navigation turn:
//   texts, buttons, caption -> preCode (abort: skip) -> dialogId 0: skip
//   -> custom page: stop (or pass over with autoClose) -> destroy the old
//   page -> dialogId < 0: stop without a dialog -> create and place the
//   dialog -> showCode -> show it and tell it
// Leaving a page by a step of exactly +1 runs its leaveCode first; an
// abort keeps the wizard on the page.
#ifndef KILN_UI_NAVIGATION_H
#define KILN_UI_NAVIGATION_H

#include <stdint.h>

#include "base/register_args.h"

#include "format/script_image.h"

namespace kiln {

struct WizardWindows {
  // SendMessageA(pageWindow, message, wParam, lParam) when there is a page.
  KILN_REGISTER_ARGS void (*notifyPage)(uint32_t message, intptr_t wParam, intptr_t lParam);
  // The page's button texts, button states from `flags`, the focus and the
  // caption (CaptionText + the page's caption).
  KILN_REGISTER_ARGS void (*presentPage)(const PageRecord& page, uint32_t flags);
  // DestroyWindow(pageWindow).
  KILN_REGISTER_ARGS void (*destroyPage)();
  // Creates the page's dialog as pageWindow, writes its page text and moves
  // it to the page anchor; false when the dialog cannot be created.
  KILN_REGISTER_ARGS bool (*createPage)(PageRecord* page);
  // Shows pageWindow (not activated).
  KILN_REGISTER_ARGS void (*showPage)();
  // SendMessageA(frame, WM_WIZ_NAVIGATE, step, 0).
  KILN_REGISTER_ARGS void (*sendNavigate)(int32_t step);
  // Shows the frame for the first time (SW_SHOWDEFAULT).
  KILN_REGISTER_ARGS void (*showFrame)();
  // EndDialog(frame, resultCode).
  KILN_REGISTER_ARGS void (*endFrame)(int32_t resultCode);
};

extern WizardWindows WizardUi;

// The page flags in effect: the page's own, or after a failed install run
// Back and Next disabled and Cancel enabled.
uint32_t EffectiveFlags(uint32_t pageFlags, bool aborted);

// The start of the frame: quitCounter from the gui-init callback, then the
// first step.
void StartWizard();

// Navigation by `step` (WM_WIZ_NAVIGATE).
void NavigateWizard(int32_t step);

// A quit request raises quitCounter; then navigation by `step`.
void RequestPageStep(int32_t step);

// What the frame does for the command of its button `id`: Next, Back,
// Cancel. Returns false for any other command (or Back on the first page),
// which goes on to the page.
bool HandleFrameButton(int id);

// The first show of the frame once a page window exists.
void FirstShowCheck();

}  // namespace kiln

#endif
