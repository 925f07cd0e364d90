// How the window instructions read and store window and GDI handles.
// Scripts hold handles as signed 32-bit decimal texts (the form
// VAR_PARENT_WINDOW gives the frame); 64-bit Windows keeps only the low 32
// bits of user and GDI handles significant, so a handle goes back to
// pointer width by sign extension and loses nothing on the way.
#ifndef KILN_SCRIPT_WINDOW_PARAMS_WIN_H
#define KILN_SCRIPT_WINDOW_PARAMS_WIN_H

#include <windows.h>
#include <stdint.h>

#include "base/path_text.h"
#include "script/frame_state.h"
#include "script/operation.h"

namespace kiln {

// The window whose handle integer pK holds.
inline HWND WindowParam(Operation& op, int k) {
  return reinterpret_cast<HWND>(intptr_t(op.Int(k)));
}

// Writes `handle` as decimal text into `out`, as the scripts read it back.
inline void StoreHandle(char* out, const void* handle) {
  FormatInt(out, int32_t(reinterpret_cast<intptr_t>(handle)));
}

inline HWND FrameWindow() { return static_cast<HWND>(Frame.frameWindow); }

}  // namespace kiln

#endif
