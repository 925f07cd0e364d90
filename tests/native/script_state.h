// The process-wide state that script code touches, put back to how a
// process starts, so that no test sees what an earlier one left.
#ifndef KILN_TESTS_NATIVE_SCRIPT_STATE_H
#define KILN_TESTS_NATIVE_SCRIPT_STATE_H

#include <string.h>

#include "script/code_runner.h"
#include "script/runtime_state.h"
#include "script/script_handles.h"
#include "script/string_stack.h"
#include "script/detail_log.h"

namespace kiln::test {

// Empties the variables, the flag words, the string stack and the install
// progress, forgets the script's handles, and detaches the detail log.
inline void ResetScriptState() {
  memset(Variables, 0, sizeof Variables);
  memset(RuntimeFlags, 0, sizeof RuntimeFlags);
  memset(SavedFlags, 0, sizeof SavedFlags);
  char scratch[kTextSize];
  while (PopString(scratch)) {
  }
  InstallProgressDone = 0;
  InstallProgressTotal = 0;
  detailList = nullptr;
  statusText = nullptr;
  logBuffer[0] = 0;
  DetailWindows = DetailLogWindows{};
  ForgetAllScriptHandles();
}

}  // namespace kiln::test

#endif
