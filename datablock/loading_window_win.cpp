// The small "loading" dialog (resource 111) shown while the executable is
// verified or its stream decoded, and its percentage.
#include "datablock/datablock_io.h"
#include "datablock/locate.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "startup/messages.h"
#include "startup/system_helpers.h"
#include "ui/detail_log.h"
#include "ui/frame_state.h"

namespace kiln {

HWND LoadingWindow;
// No window is created and no detail line written until GetTickCount() passes this tick value; an
// equal count still waits.
DWORD LoadingDeadline;

namespace {

constexpr int kLoadingDialogId = 111;
constexpr int kProgressTextId = 1030;
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMilliseconds = 250;

void OnTick(HWND dialog) {
  char text[64];
  wsprintfA(text, LoadedHeader != nullptr ? kFormatDecompressing : kFormatVerifying,
            ProgressPercent());
  SetWindowTextA(dialog, text);
  SetDlgItemTextA(dialog, kProgressTextId, text);
}

}  // namespace

int ProgressPercent() {
  // Decoding runs each input piece to its end, even past the target, so ProgressDone can exceed
  // ProgressTotal; the cap holds the figure at 100.
  int32_t done = ProgressDone < ProgressTotal ? ProgressDone : ProgressTotal;
  // MulDiv multiplies in 64 bits, so 30,000,000 * 100 does not overflow, and it rounds to nearest:
  // 2 of 3 gives 67.
  return MulDiv(done, 100, ProgressTotal);
}

void ShowLoadingProgress(bool destroy) {
  if (destroy) {
    if (LoadingWindow != nullptr) DestroyWindow(LoadingWindow);
    // Clearing the handle lets a later call create the window again.
    LoadingWindow = nullptr;
    return;
  }
  if (LoadingWindow != nullptr) {
    // The text is refreshed by the dialog's own timer, which only runs when messages are pumped.
    PumpMessages(0);
    return;
  }
  if (GetTickCount() <= LoadingDeadline) return;
  if (Frame.frameWindow == nullptr) {
    LoadingWindow = CreateDialogParamA(ModuleInstance, MAKEINTRESOURCEA(kLoadingDialogId), nullptr,
                                       LoadingDialogProc, 0);
    if (LoadingWindow != nullptr) ShowWindow(LoadingWindow, SW_SHOW);
  } else if (RuntimeFlags[RF_DETAIL_LOG_MODE] & DETAIL_REPLACE_LAST) {
    // The extraction's detail line is showing: extend it with the figure.
    char text[64];
    wsprintfA(text, "... %d%%", ProgressPercent());
    LogDetail(text, 0);
  }
}

INT_PTR CALLBACK LoadingDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetTimer(dialog, kTickTimer, kTickMilliseconds, nullptr);
      // The first WM_TIMER comes a whole interval later, so the text is filled in now.
      OnTick(dialog);
      break;
    case WM_TIMER:
      OnTick(dialog);
      break;
  }
  return FALSE;
}

}  // namespace kiln
