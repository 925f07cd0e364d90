// Flow instructions: jumps, calls, aborts, the quit request, logging and
// sleeping.
#include "format/script_image.h"
#include "script/code_runner.h"
#include "script/expand.h"
#include "script/operation.h"
#include "script/runner_system.h"
#include "script/detail_log.h"

namespace kiln {

// OP_JUMP: jump to p0 (0 = the next instruction).
int32_t OpJump(Operation& op) { return op.Raw(0); }

// OP_ABORT: log text p0, then abort the running code.
int32_t OpAbort(Operation& op) {
  LogDetail(nullptr, op.Raw(0));
  return CODE_ABORT;
}

// OP_QUIT: ask the wizard to end, then abort the running code.
int32_t OpQuit(Operation&) {
  System.quit();
  return CODE_ABORT;
}

// OP_CALL: run the code at target p0 (1-based; 0 or below runs nothing);
// its abort aborts the caller too.
int32_t OpCall(Operation& op) {
  int32_t target = JumpTarget(op.Raw(0));
  // Nothing is read from the slots afterwards: the nested code reused them.
  return RunCode(target > 0 ? target - 1 : -1, nullptr) == CODE_ABORT ? CODE_ABORT : 0;
}

// OP_LOG_TEXT: log text p0.
int32_t OpLogText(Operation& op) {
  LogDetail(nullptr, op.Raw(0));
  return 0;
}

// OP_SLEEP: sleep integer p0 milliseconds, at least 1.
int32_t OpSleep(Operation& op) {
  int32_t milliseconds = op.Int(0);
  System.sleep(milliseconds > 0 ? uint32_t(milliseconds) : 1);
  return 0;
}

}  // namespace kiln
