// The file and find handles a script opened and has not closed yet.
//
// A script names its handles by the text in its variables, and any text
// parses as a number: a handle that was never opened, or was closed
// already, would otherwise reach CloseHandle or FindClose and could close
// a handle the runtime itself owns (its decoded-stream cache, its log).
// So every handle a script receives is kept here with its kind, and the
// instructions act only on handles found here.
#ifndef KILN_SCRIPT_SCRIPT_HANDLES_H
#define KILN_SCRIPT_SCRIPT_HANDLES_H

#include <stdint.h>

namespace kiln {

enum HandleKind : uint8_t { HANDLE_FILE = 1, HANDLE_FIND = 2 };

// How many handles a script may hold open at once.
constexpr int kMaxScriptHandles = 64;

// Records a handle just opened; false when the table is full, and the
// caller then closes the handle and fails.
bool KeepScriptHandle(HandleKind kind, intptr_t handle);
// Whether the script holds `handle` of this kind.
bool IsScriptHandle(HandleKind kind, intptr_t handle);
// Takes a handle out of the table, before it is closed.
void ForgetScriptHandle(HandleKind kind, intptr_t handle);
// Empties the table (a new run in the same process: tests).
void ForgetAllScriptHandles();

}  // namespace kiln

#endif
