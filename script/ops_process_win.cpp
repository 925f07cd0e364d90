// Shell execution and process instructions.
#include <windows.h>
#include <shellapi.h>

#include "format/script_image.h"
#include "script/expand.h"
#include "script/ops_process.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "base/path_text.h"
#include "base/system_helpers_win.h"
#include "script/detail_log.h"
#include "script/frame_state.h"

namespace kiln {

namespace {

constexpr int32_t kShellExecuteText = LanguageString(19);
constexpr int32_t kExecText = LanguageString(20);
// ShellExecuteA results up to 32 are errors.
constexpr intptr_t kShellErrorLimit = 33;
constexpr DWORD kWaitStepMs = 100;

}  // namespace

// OP_SHELL_EXECUTE: open text p1 with verb text p0 (empty: the default) and
// parameters text p2 (empty: none) in VAR_OUTPUT_DIR, show command raw p3;
// text p5 follows the detail line.
int32_t OpShellExecute(Operation& op) {
  const char* verb = op.Text(0);
  const char* file = op.Text(1);
  const char* parameters = op.Text(2);
  const char* detail = op.Text(5);
  LogDetail(detail, kShellExecuteText);
  HINSTANCE result =
      ShellExecuteA(static_cast<HWND>(Frame.frameWindow), *verb ? verb : nullptr, file,
                    *parameters ? parameters : nullptr, Variables[VAR_OUTPUT_DIR], op.Raw(3));
  // The result is an error number, not a module: compare it signed.
  if (reinterpret_cast<intptr_t>(result) < kShellErrorLimit) op.failed = 1;
  return 0;
}

// OP_EXEC: start command line text p0; with raw p2 wait for it, keeping
// the windows painted, and write its exit code into variable p1 or, when
// p1 is negative, fail on a non-zero exit code.
int32_t OpExec(Operation& op) {
  char* commandLine = op.Text(0);
  LogDetail(commandLine, kExecText);
  HANDLE process = StartProcess(commandLine);
  if (!process) {
    op.failed = 1;
    return 0;
  }
  if (op.Raw(2) != 0) {
    while (WaitForSingleObject(process, kWaitStepMs) == WAIT_TIMEOUT) PumpMessages(WM_PAINT);
    DWORD exitCode = 0;
    GetExitCodeProcess(process, &exitCode);
    if (op.Raw(1) >= 0) {
      char* out = OutputVariable(op, 1);
      if (out) FormatInt(out, int32_t(exitCode));
    } else if (exitCode != 0) {
      op.failed = 1;
    }
  }
  CloseHandle(process);
  return 0;
}

}  // namespace kiln
