// What the code runner and its instructions ask of the operating system,
// gathered in one record of function addresses so that the instruction
// logic builds and runs on any host. The Windows build defines `System`
// with the Win32 functions (runner_system_win.cpp), a native build with
// portable equivalents (runner_system_host.cpp); tests replace single
// entries and put the record back afterwards.
#ifndef KILN_SCRIPT_RUNNER_SYSTEM_H
#define KILN_SCRIPT_RUNNER_SYSTEM_H

#include <stdint.h>

#include "base/register_args.h"

#include "base/messages.h"

namespace kiln {

struct RunnerSystem {
  // lstrcmpiA: < 0, 0 or > 0, letters compared without case.
  KILN_REGISTER_ARGS int (*compareNoCase)(const char* a, const char* b);
  // lstrcmpA: < 0, 0 or > 0.
  KILN_REGISTER_ARGS int (*compare)(const char* a, const char* b);
  // ExpandEnvironmentStringsA: writes at most `size` bytes to `out` and
  // returns the size the whole expansion needs, its zero included, or 0 on
  // failure.
  KILN_REGISTER_ARGS uint32_t (*expandEnvironment)(const char* text, char* out, uint32_t size);
  // Sleep.
  KILN_REGISTER_ARGS void (*sleep)(uint32_t milliseconds);
  // The quit request: raises the frame's quitCounter and posts WM_QUIT to
  // the calling thread when a frame window exists.
  KILN_REGISTER_ARGS void (*quit)();
  // Shows a message box with its MessageStyle word (base/messages.h) and
  // returns the answer. The wizard fills in its own box over the frame at
  // start; until then the silent answer is taken.
  KILN_REGISTER_ARGS int (*showMessage)(const char* text, uint32_t style);
  // PBM_SETPOS to the progress bar `bar`.
  KILN_REGISTER_ARGS void (*setProgress)(void* bar, int32_t position);
  // GlobalAlloc(GPTR, size) and GlobalFree: string-stack nodes are shared
  // with plug-ins, which release what the runtime allocated and the other
  // way round. The block comes back zero-filled, or null.
  KILN_REGISTER_ARGS void* (*allocateZeroed)(uint32_t size);
  KILN_REGISTER_ARGS void (*release)(void* block);
#ifndef _WIN32
  // Host builds only: called by RunCode before every instruction it
  // starts, at every nesting level. The host version does nothing; the
  // code-runner fuzz target counts the steps and ends a script that runs
  // too long through CodeStopRequested. The stub has no such entry.
  KILN_REGISTER_ARGS void (*step)();
#endif
};

extern RunnerSystem System;

#ifdef _WIN32
// Fills System with the Win32 functions and the plug-ins' services record
// (plugins.h); start-up calls it before anything runs.
void ConnectRunnerSystem();
#endif

}  // namespace kiln

#endif
