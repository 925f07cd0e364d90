/*
 * Connects the message box and the data-block progress display to the lower layers' hooks, and
 * puts the caption on the background window once ChooseLanguage has run.
 */
#include "ui/wizard_win.h"

#include <windows.h>

#include "datablock/locate.h"
#include "script/runner_system.h"
#include "script/select_language.h"
#include "ui/loading_window_win.h"
#include "ui/message_box_win.h"

namespace kiln {

void* MainIcon;
void* BackgroundWindow;

void SelectLanguage() {
  ChooseLanguage(CaptionText);
  if (BackgroundWindow) SetWindowTextA(static_cast<HWND>(BackgroundWindow), CaptionText);
}

void ConnectInterface() {
  ConnectRunnerSystem();
  System.showMessage = ShowMessage;
  ProgressHook = OnDataBlockProgress;
}

}  // namespace kiln
