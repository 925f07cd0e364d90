// State of the wizard frame: the wizard (ui/) keeps it, the instructions
// read it (the window that owns what they open, the quit request, the
// window instructions' targets). Window handles are kept as void* so that
// this layer needs no <windows.h>.
#ifndef KILN_SCRIPT_FRAME_STATE_H
#define KILN_SCRIPT_FRAME_STATE_H

#include <stdint.h>

#include "format/script_image.h"

namespace kiln {

// The step of a navigation request that ends the wizard.
constexpr int32_t NAV_QUIT = 120;

// The wizard's private messages (WM_USER + n), all sent with SendMessageA.
enum WizardMessage : uint32_t {
  WM_WIZ_INSTALL_DONE = 1028,     // install worker -> page: the install run ended
  WM_WIZ_PAGE_SHOWN = 1029,       // frame -> new page: it has just been shown
  WM_WIZ_NAVIGATE = 1032,         // anyone -> frame: move by the step in wParam
  WM_WIZ_PAGE_LEAVING = 1035,     // frame -> page: it is about to be left
  WM_WIZ_SET_PAGE_WINDOW = 1037,  // script or plug-in -> frame: wParam replaces the page
  WM_WIZ_REFRESH = 1039,          // frame or page -> page: validate again
  WM_WIZ_TOGGLE_ITEM = 1043,      // components tree -> page: Space toggles the caret item
  WM_WIZ_HOVER_ITEM = 1049,       // components page -> tree: the hovered section changed
  WM_WIZ_TYPE_CHANGED = 1056,     // components page -> itself: an install type was chosen
};

struct FrameState {
  int32_t currentPage;  // index in the page table; -1 before the first step (StartWizard)
  int32_t lastStep;     // step of the navigation request being handled
  // Non-zero: the wizard ends at the next navigation step. Raised by the
  // quit instruction and by a quit request; set at frame start to the
  // result of the gui-init callback.
  int32_t quitCounter;
  int32_t resultCode;  // what the frame's dialog returns
  int32_t firstShown;  // 1 once the frame has been shown
  void* frameWindow;   // the frame dialog, null while none exists
  void* nextButton;
  void* cancelButton;
  void* pageWindow;  // the current page dialog, or the window a script installed
  // The page whose dialog is current; its procedure reads flags and
  // parameters through it.
  PageRecord* currentRecord;
};

extern FrameState Frame;

// The install-files page's details button (null while none exists or once
// the header's "details never" flag made the page forget it), kept after
// the page is destroyed like the detail log's windows.
extern void* detailsButton;

}  // namespace kiln

#endif
