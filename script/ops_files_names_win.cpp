// Instructions that ask for names: full and short paths, a file found on
// the system's search path, new temporary files, and whether a name or
// pattern matches anything.
#include <windows.h>

#include "format/script_image.h"
#include "script/expand.h"
#include "script/ops_files.h"
#include "script/runtime_state.h"
#include "base/path_text.h"
#include "base/system_helpers_win.h"

namespace kiln {

namespace {

// Copies `source` to `destination`, which has room for `room` bytes
// (at least 1), cut to fit.
void CopyInto(char* destination, const char* source, int room) {
  int i = 0;
  for (; i < room - 1 && source[i]; ++i) destination[i] = source[i];
  destination[i] = 0;
}

// A result of the buffer's size or more is the size the name would need;
// the buffer was not written then.
bool FitsText(DWORD length) { return length != 0 && length < DWORD(kTextSize); }

}  // namespace

// OP_GET_FULL_PATH: variable p1 = the full path of text p0 (not cleaned),
// its final element as the directory spells it; the short form when raw p2
// is 0.
int32_t OpGetFullPath(Operation& op) {
  const char* name = op.Text(0);
  char* out = OutputVariable(op, 1);
  if (!out) return 0;
  char* filePart = nullptr;
  if (!FitsText(GetFullPathNameA(name, kTextSize, out, &filePart))) {
    out[0] = 0;
    op.failed = 1;
  } else if (filePart && *filePart) {
    WIN32_FIND_DATAA* found = FindFirstMatch(name);
    if (found) {
      CopyInto(filePart, found->cFileName, int(kTextSize - (filePart - out)));
    } else {
      out[0] = 0;
      op.failed = 1;
    }
  }
  // Runs on the emptied variable too, and leaves it empty.
  if (op.Raw(2) == 0) GetShortPathNameA(out, out, kTextSize);
  return 0;
}

// OP_SEARCH_PATH: variable p0 = where the system's search order finds
// path p1.
int32_t OpSearchPath(Operation& op) {
  const char* name = op.Path(1);
  char* out = OutputVariable(op, 0);
  if (!out) return 0;
  char* filePart = nullptr;
  if (!FitsText(SearchPathA(nullptr, name, nullptr, kTextSize, out, &filePart))) {
    out[0] = 0;
    op.failed = 1;
  }
  return 0;
}

// OP_GET_TEMP_FILE_NAME: variable p0 = the name of a new empty file in
// directory path p1.
int32_t OpGetTempFileName(Operation& op) {
  const char* directory = op.Path(1);
  char* out = OutputVariable(op, 0);
  if (out && !MakeTempName(out, directory)) op.failed = 1;
  return 0;
}

// OP_IF_FILE_EXISTS: jump to p1 when text p0 (a name or a pattern, not
// cleaned) matches a file or directory, else to p2.
int32_t OpIfFileExists(Operation& op) { return FindFirstMatch(op.Text(0)) ? op.Raw(1) : op.Raw(2); }

}  // namespace kiln
