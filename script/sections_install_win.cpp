// The install run's thread set-up around RunSelectedSections: OLE for the
// calling thread (the install worker has none of its own yet) and the two
// messages to the current page. Without a page window (a silent run on the
// main thread) nothing is sent.
#include <windows.h>
#include <ole2.h>

#include "script/runtime_state.h"
#include "script/sections.h"
#include "script/frame_state.h"

namespace kiln {

namespace {

// From the worker, SendMessageA waits until the interface thread has
// handled the message.
void NotifyCurrentPage(UINT message) {
  if (Frame.pageWindow) SendMessageA(static_cast<HWND>(Frame.pageWindow), message, 0, 0);
}

}  // namespace

int32_t InstallRun(void* progressBar) {
  RuntimeFlags[RF_OLE_STATUS] |= OleInitialize(nullptr);
  // WM_NULL does nothing; the send only waits until the interface thread
  // is free.
  NotifyCurrentPage(WM_NULL);
  RunSelectedSections(progressBar);
  NotifyCurrentPage(WM_WIZ_INSTALL_DONE);
  OleUninitialize();
  return RuntimeFlags[RF_ABORTED];
}

}  // namespace kiln
