// The find handle instructions. Each call has a find record of its own,
// never the shared one of the path helpers, so a script's enumeration and
// the runtime's own file tests do not disturb each other.
#include "format/script_image.h"
#include "script/expand.h"
#include "script/ops_file_handles.h"
#include "script/ops_file_handles_system.h"
#include "script/ops_file_handles_text.h"
#include "script/script_handles.h"
#include "base/path_text.h"

namespace kiln {

// OP_FIND_CLOSE: closes the find handle variable p0 holds, if any.
int32_t OpFindClose(Operation& op) {
  intptr_t find;
  if (HeldHandle(op, 0, HANDLE_FIND, &find)) {
    ForgetScriptHandle(HANDLE_FIND, find);
    HandleSystem.findClose(find);
  }
  return 0;
}

// OP_FIND_NEXT: variable p0 = the next name of the find handle variable p1
// holds; emptied, and failed, without a handle or a next name.
int32_t OpFindNext(Operation& op) {
  char* out = OutputVariable(op, 0);
  if (!out) return 0;
  char name[kFindNameSize];
  intptr_t find;
  if (!HeldHandle(op, 1, HANDLE_FIND, &find) || !HandleSystem.findNext(find, name)) {
    out[0] = 0;
    op.failed = 1;
    return 0;
  }
  CopyString(out, name);
  return 0;
}

// OP_FIND_FIRST: variable p1 = a find handle for pattern text p2 (not
// cleaned as a path), variable p0 = its first name; both emptied, and
// failed, when nothing matches.
int32_t OpFindFirst(Operation& op) {
  const char* pattern = op.Text(2);
  char* nameOut = OutputVariable(op, 0);
  char* handleOut = nameOut ? OutputVariable(op, 1) : nullptr;
  if (!handleOut) return 0;
  char name[kFindNameSize];
  intptr_t find = HandleSystem.findFirst(pattern, name);
  if (find != kInvalidHandle && !KeepScriptHandle(HANDLE_FIND, find)) {
    HandleSystem.findClose(find);
    find = kInvalidHandle;
  }
  if (find == kInvalidHandle) {
    nameOut[0] = 0;
    handleOut[0] = 0;
    op.failed = 1;
    return 0;
  }
  FormatHandle(handleOut, find);
  CopyString(nameOut, name);
  return 0;
}

}  // namespace kiln
