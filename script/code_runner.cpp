// RunCode: the loop over the code block, its jumps, aborts and nesting, and
// the progress feed of the install run.
#include "script/code_runner.h"

#include "base/path_text.h"
#include "format/opcodes.h"
#include "script/expand.h"
#include "script/runner_system.h"
#include "script/runtime_state.h"
#include "script/script_image.h"

namespace kiln {

int32_t InstallProgressDone;
int32_t InstallProgressTotal;

namespace {

// Levels of RunCode now active on the thread that runs script code (only
// one thread runs it at a time).
int nesting;

// Undone on every exit of RunCode.
struct NestingLevel {
  NestingLevel() { ++nesting; }
  ~NestingLevel() { --nesting; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;
};

int32_t WrappingAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

}  // namespace

int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t product = int64_t(a) * b;
  int64_t divisor = c;
  if (divisor < 0) {
    product = -product;
    divisor = -divisor;
  }
  // Halves round away from zero; the division truncates toward it. The
  // magnitudes stay below 2^63, and the divisor below 2^32.
  const uint64_t half = uint64_t(divisor) / 2;
  const uint64_t magnitude = (product >= 0 ? uint64_t(product) : uint64_t(-product)) + half;
  uint32_t ignored;
  const uint64_t quotient = DivideU64(magnitude, uint32_t(divisor), &ignored);
  if (quotient > 2147483647u) return -1;
  return product >= 0 ? int32_t(quotient) : -int32_t(quotient);
}

int32_t ProgressPosition() {
  return MulDivRound(InstallProgressDone, kProgressRange, InstallProgressTotal);
}

int32_t JumpTarget(int32_t r) {
  if (r >= 0) return r;
  // -r - 1 without overflow: r = -2147483648 names variable 2147483647.
  uint32_t variable = uint32_t(-(r + 1));
  if (variable >= uint32_t(VAR_COUNT)) return kNoJumpTarget;
  return ParseInt(Variables[variable]);
}

volatile int32_t CodeStopRequested;

int32_t RunCode(int32_t index, void* progressBar) {
  if (index < 0) return 0;
  if (nesting >= kMaxCodeNesting) return CODE_ABORT;
  NestingLevel level;
  // Instruction is a packed record: no alignment is assumed.
  const Instruction* code = reinterpret_cast<const Instruction*>(Blocks[BLOCK_CODE].address);
  uint32_t count = Blocks[BLOCK_CODE].count;
  for (;;) {
#ifndef _WIN32
    System.step();
#endif
    if (uint32_t(index) >= count || CodeStopRequested != 0) return CODE_ABORT;
    const Instruction& instruction = code[index];
    if (instruction.opcode == OP_RETURN) return 0;
    int32_t r = ExecuteInstruction(instruction);
    if (r == CODE_ABORT) return CODE_ABORT;
    int32_t t = JumpTarget(r);
    // Targets are 1-based; t - 1 and the step wrap like the 32-bit values
    // they are. A target below 0 leaves the code after this step, even the
    // one whose t - 1 wraps.
    int32_t next = t == 0 ? index + 1 : WrappingAdd(t, -1);
    if (progressBar) {
      InstallProgressDone = WrappingAdd(InstallProgressDone, WrappingAdd(next, -index));
      System.setProgress(progressBar, ProgressPosition());
    }
    if (t < 0) return 0;
    index = next;
  }
}

int32_t RunCallback(int slot) {
  if (!LoadedHeader || slot < 0 || slot >= CB_COUNT) return 0;
  return RunCode(LoadedHeader->callbacks[slot], nullptr);
}

}  // namespace kiln
