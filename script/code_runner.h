// The code runner: runs the script's instructions from a code index until
// an OP_RETURN, a jump out of the code, or an abort.
//
// Results of an instruction (ExecuteInstruction):
//   0            go on with the next instruction
//   CODE_ABORT   stop every nested level of running code
//   other r      jump to target JumpTarget(r): 0 the next instruction,
//                t > 0 instruction t - 1, t < 0 out of the code (a normal end)
// RunCode and RunCallback return 0 or CODE_ABORT.
//
// The image's code block is checked at load for its record count; running
// stays inside it: a code index or a jump target at or past the count, or
// nesting deeper than kMaxCodeNesting, aborts the code instead.
#ifndef KILN_SCRIPT_CODE_RUNNER_H
#define KILN_SCRIPT_CODE_RUNNER_H

#include <stdint.h>

#include "format/script_image.h"

namespace kiln {

// Levels of RunCode active at once (OP_CALL, plug-ins calling back).
constexpr int kMaxCodeNesting = 512;
// The progress bar's range is 0 to this value.
constexpr int32_t kProgressRange = 30000;
// What JumpTarget gives for a variable that does not exist: a target past
// every code block, so the runner aborts.
constexpr int32_t kNoJumpTarget = 0x7FFFFFFF;

// Set by the install-files page before the install run (the total is the
// sum of the selected sections' instruction counts, the counter starts at
// 0); RunCode advances the counter by each step when it feeds a progress
// bar, so a backward jump lowers it.
extern int32_t InstallProgressDone;
extern int32_t InstallProgressTotal;

// Once set, every running code aborts at its next instruction: the wizard
// has closed while the install run was still going on the worker thread.
extern volatile int32_t CodeStopRequested;

// Runs code from `index` (negative: nothing, result 0). With a progress bar
// every step moves the bar to ProgressPosition(). Returns 0 or CODE_ABORT.
int32_t RunCode(int32_t index, void* progressBar);

// RunCode(callbacks[slot], no bar) of the bound header; 0 for a slot
// outside 0 to 9 or before an image is bound.
int32_t RunCallback(int slot);

// Executes one instruction on a copy of it (script/operation.h); returns
// its result (see above). Only RunCode calls it.
int32_t ExecuteInstruction(const Instruction& instruction);

// The target of result r: r itself when r >= 0, else ParseInt of variable
// -r - 1 (kNoJumpTarget when that is not one of the 40 variables).
int32_t JumpTarget(int32_t r);

// MulDiv: a * b / c rounded to the nearest integer (halves away from zero);
// -1 when c is 0 or the result lies outside +-2147483647.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c);

// The bar position for InstallProgressDone of InstallProgressTotal.
int32_t ProgressPosition();

}  // namespace kiln

#endif
