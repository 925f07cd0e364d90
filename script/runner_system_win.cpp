// The runner's system functions on Windows.
#include <windows.h>
#include <commctrl.h>

#include "script/runner_system.h"
#include "script/frame_state.h"
#include "script/plugins.h"

namespace kiln {

namespace {

KILN_REGISTER_ARGS int CompareNoCase(const char* a, const char* b) { return lstrcmpiA(a, b); }

KILN_REGISTER_ARGS int Compare(const char* a, const char* b) { return lstrcmpA(a, b); }

KILN_REGISTER_ARGS uint32_t ExpandEnvironment(const char* text, char* out, uint32_t size) {
  return ExpandEnvironmentStringsA(text, out, size);
}

KILN_REGISTER_ARGS void SleepFor(uint32_t milliseconds) { Sleep(milliseconds); }

// From the install worker the WM_QUIT reaches no window; the raised
// counter ends the wizard at its next navigation step instead.
KILN_REGISTER_ARGS void Quit() {
  ++Frame.quitCounter;
  if (Frame.frameWindow) PostQuitMessage(0);
}

// Until the interface connects its message box: the silent answer.
KILN_REGISTER_ARGS int TakeSilentAnswer(const char*, uint32_t style) {
  return int(style >> kSilentAnswerShift);
}

KILN_REGISTER_ARGS void SetProgress(void* bar, int32_t position) {
  SendMessageA(static_cast<HWND>(bar), PBM_SETPOS, WPARAM(position), 0);
}

KILN_REGISTER_ARGS void* AllocateZeroed(uint32_t size) { return GlobalAlloc(GPTR, size); }

KILN_REGISTER_ARGS void Release(void* block) { GlobalFree(block); }

constexpr RunnerSystem kWindowsSystem = {CompareNoCase, Compare,        ExpandEnvironment,
                                         SleepFor,      Quit,           TakeSilentAnswer,
                                         SetProgress,   AllocateZeroed, Release};

}  // namespace

// Filled at start rather than initialized: the stub then has no initialized
// writable data at all, and its file no section for it.
RunnerSystem System;

void ConnectRunnerSystem() {
  System = kWindowsSystem;
  ConnectPluginServices();
}

}  // namespace kiln
