// The instructions that open, write, read, seek and close files of the
// script's own (ops_file_handles.cpp) and enumerate directories with find
// handles (ops_find.cpp). The handles live in script variables as text
// (ops_file_handles_text.h); an empty variable holds none. The runtime
// never closes such a handle on its own: the script does. Only handles the
// script opened and has not closed are used (script_handles.h).
#ifndef KILN_SCRIPT_OPS_FILE_HANDLES_H
#define KILN_SCRIPT_OPS_FILE_HANDLES_H

#include <stdint.h>

#include "script/operation.h"
#include "script/script_handles.h"

namespace kiln {

KILN_OPERATION int32_t OpFileClose(Operation& op);
KILN_OPERATION int32_t OpFileOpen(Operation& op);
KILN_OPERATION int32_t OpFileWrite(Operation& op);
KILN_OPERATION int32_t OpFileRead(Operation& op);
KILN_OPERATION int32_t OpFileSeek(Operation& op);
KILN_OPERATION int32_t OpFindClose(Operation& op);
KILN_OPERATION int32_t OpFindNext(Operation& op);
KILN_OPERATION int32_t OpFindFirst(Operation& op);

// The handle of `kind` that variable raw pK holds. False, with nothing
// failed, when the variable is empty or pK is not one of the 40 variables:
// both mean "no handle", and each instruction decides whether that is a
// failure. False with the instruction failed when the text names no handle
// of that kind the script holds.
bool HeldHandle(Operation& op, int k, HandleKind kind, intptr_t* handle);

}  // namespace kiln

#endif
