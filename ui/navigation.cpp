#include "ui/navigation.h"

#include "script/code_runner.h"
#include "script/expand.h"
#include "script/frame_state.h"
#include "script/runtime_state.h"
#include "script/script_image.h"

namespace kiln {

WizardWindows WizardUi;

namespace {

constexpr uint32_t kAbortedClearedFlags = PF_BACK_ENABLED | PF_NEXT_ENABLED;

uint32_t PageCount() { return LoadedHeader ? Blocks[BLOCK_PAGES].count : 0; }

PageRecord* PageAt(int32_t index) {
  return reinterpret_cast<PageRecord*>(Blocks[BLOCK_PAGES].address) + index;
}

bool Aborted() { return RuntimeFlags[RF_ABORTED] != 0; }

bool Aborts(int32_t code) { return RunCode(code, nullptr) != 0; }

void EndWizard() {
  WizardUi.destroyPage();
  WizardUi.endFrame(Frame.resultCode);
}

void ShowFrameOnce() {
  if (Frame.firstShown != 0) return;
  WizardUi.showFrame();
  Frame.firstShown = 1;
}

// One turn of the navigation loop on page `page`; true when the loop goes
// on to the next page in the direction of travel.
bool PassesOver(PageRecord* page) {
  ExpandString(Variable(VAR_CLICK_TEXT), page->clickText);
  WizardUi.presentPage(*page, EffectiveFlags(page->flags, Aborted()));
  if (Aborts(page->preCode) || page->dialogId == 0) return true;
  if (page->kind == PAGE_CUSTOM) {
    // A custom page keeps whatever window is current.
    return !Aborted() && RuntimeFlags[RF_AUTO_CLOSE] != 0;
  }
  WizardUi.destroyPage();
  Frame.currentRecord = page;
  if (page->dialogId < 0 || !WizardUi.createPage(page)) {
    // No page window will come to show the frame, and a hidden frame
    // would wait forever: show it with the page's caption and buttons so
    // the user can still go Back or Cancel.
    ShowFrameOnce();
    return false;
  }
  Aborts(page->showCode);  // its result does not matter
  if (Frame.quitCounter != 0) return false;
  WizardUi.showPage();
  WizardUi.notifyPage(WM_WIZ_PAGE_SHOWN, 0, 0);
  FirstShowCheck();
  return false;
}

}  // namespace

uint32_t EffectiveFlags(uint32_t pageFlags, bool aborted) {
  return aborted ? (pageFlags & ~kAbortedClearedFlags) | PF_CANCEL_ENABLED : pageFlags;
}

void StartWizard() {
  Frame.currentPage = -1;
  Frame.quitCounter = RunCallback(CB_GUI_INIT);
  NavigateWizard(1);
}

void NavigateWizard(int32_t step) {
  Frame.lastStep = step;
  if (Frame.currentPage >= 0) {
    PageRecord* current = PageAt(Frame.currentPage);
    if (step == 1 && Aborts(current->leaveCode)) {
      WizardUi.notifyPage(WM_WIZ_REFRESH, 0, 1);
      return;
    }
    if (current->dialogId == 0) return;
  }
  WizardUi.notifyPage(WM_WIZ_PAGE_LEAVING, 0, 0);
  for (;;) {
    // The step is read again on every turn: the callbacks may change it.
    Frame.currentPage += Frame.lastStep;
    const uint32_t count = PageCount();
    if (uint32_t(Frame.currentPage) == count && Frame.lastStep != NAV_QUIT) {
      RunCallback(CB_SUCCESS);
    }
    if (Frame.quitCounter != 0 || uint32_t(Frame.currentPage) >= count) {
      EndWizard();
      FirstShowCheck();
      return;
    }
    if (!PassesOver(PageAt(Frame.currentPage))) return;
  }
}

void RequestPageStep(int32_t step) {
  if (step == NAV_QUIT) ++Frame.quitCounter;
  WizardUi.sendNavigate(step);
}

bool HandleFrameButton(int id) {
  switch (id) {
    case 1:  // Next
      RequestPageStep(1);
      return true;
    case 3:  // Back: before the first page it is the page's own command
      if (Frame.currentPage <= 0) return false;
      RequestPageStep(-1);
      return true;
    case 2:  // Cancel, Escape and the Close box
      if (Aborted()) {
        RunCallback(CB_FAILURE);
        Frame.resultCode = 2;
        RequestPageStep(NAV_QUIT);
      } else if (RunCallback(CB_CANCEL) == 0) {
        Frame.resultCode = 1;
        RequestPageStep(NAV_QUIT);
      }
      return true;
    default:
      return false;
  }
}

void FirstShowCheck() {
  if (Frame.pageWindow != nullptr) ShowFrameOnce();
}

}  // namespace kiln
