// The small "loading" dialog (resource 111) shown while the executable is
// verified or its stream decoded, and its percentage.
#include "ui/loading_window_win.h"

#include "base/messages.h"
#include "base/system_helpers_win.h"
#include "datablock/datablock_io.h"
#include "resources/resource_ids.h"
#include "script/detail_log.h"
#include "script/frame_state.h"
#include "script/runtime_state.h"
#include "script/script_image.h"

namespace kiln {

HWND LoadingWindow;
DWORD LoadingDeadline;

namespace {

constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMilliseconds = 250;

void OnTick(HWND dialog) {
  char text[64];
  wsprintfA(text, LoadedHeader != nullptr ? kFormatDecompressing : kFormatVerifying,
            ProgressPercent());
  SetWindowTextA(dialog, text);
  SetDlgItemTextA(dialog, kLoadingPercentId, text);
}

}  // namespace

int ProgressPercent() {
  int32_t done = ProgressDone < ProgressTotal ? ProgressDone : ProgressTotal;
  return MulDiv(done, 100, ProgressTotal);
}

void ShowLoadingProgress(bool destroy) {
  if (destroy) {
    if (LoadingWindow != nullptr) DestroyWindow(LoadingWindow);
    LoadingWindow = nullptr;
    return;
  }
  if (LoadingWindow != nullptr) {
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
      OnTick(dialog);
      break;
    case WM_TIMER:
      OnTick(dialog);
      break;
  }
  return FALSE;
}

void OnDataBlockProgress(ProgressEvent event) {
  switch (event) {
    case PROGRESS_CHECK:
      ShowLoadingProgress(false);
      break;
    case PROGRESS_DECODE_BEGIN:
      LoadingDeadline = GetTickCount() + 500;
      break;
    case PROGRESS_DECODE_STEP:
      // Loading the script image itself shows nothing; neither does a
      // silent run.
      if (LoadedHeader != nullptr && RuntimeFlags[RF_SILENT] == 0) ShowLoadingProgress(false);
      break;
    case PROGRESS_DONE:
      ShowLoadingProgress(true);
      break;
  }
}

}  // namespace kiln
