// The file handle instructions. Parameters are decoded before the system is
// asked, and an output variable that does not exist stops an instruction
// before it opens anything, so no handle is left without a variable.
#include "script/ops_file_handles.h"

#include <string.h>

#include "format/script_image.h"
#include "script/expand.h"
#include "script/ops_file_handles_line.h"
#include "script/ops_file_handles_system.h"
#include "script/ops_file_handles_text.h"
#include "script/runtime_state.h"
#include "script/script_handles.h"
#include "base/path_text.h"

namespace kiln {

namespace {

constexpr uint32_t kFileCurrent = 1;  // FILE_CURRENT
constexpr int32_t kMaxLineLength = kTextSize - 1;

// Line mode of OP_FILE_READ: the bytes of one line into `out`, which is
// terminated after them; false when no byte was read.
bool ReadLine(intptr_t file, char* out, int32_t maximum) {
  LineReader line = StartLine(out, maximum);
  uint8_t byte;
  while (HandleSystem.readByte(file, &byte)) {
    LineStep step = TakeLineByte(line, byte);
    if (step == LINE_PUT_BACK) {
      HandleSystem.seekFile(file, -1, kFileCurrent);
      break;
    }
    if (step == LINE_COMPLETE) break;
  }
  out[line.length] = 0;
  return line.length > 0;
}

}  // namespace

bool HeldHandle(Operation& op, int k, HandleKind kind, intptr_t* handle) {
  uint32_t index = uint32_t(op.Raw(k));
  if (index >= uint32_t(VAR_COUNT) || Variables[index][0] == 0) return false;
  *handle = ParseHandle(Variables[index]);
  if (IsScriptHandle(kind, *handle)) return true;
  op.failed = 1;
  return false;
}

// OP_FILE_CLOSE: closes the file handle variable p0 holds, if any. The
// variable keeps its text; closing it again fails and closes nothing.
int32_t OpFileClose(Operation& op) {
  intptr_t file;
  if (HeldHandle(op, 0, HANDLE_FILE, &file)) {
    ForgetScriptHandle(HANDLE_FILE, file);
    HandleSystem.closeFile(file);
  }
  return 0;
}

// OP_FILE_OPEN: variable p0 = the handle of path p3 opened with access p1
// and disposition p2; emptied, and failed, when the file cannot be opened.
int32_t OpFileOpen(Operation& op) {
  const char* path = op.Path(3);
  char* out = OutputVariable(op, 0);
  if (!out) return 0;
  intptr_t file = HandleSystem.openFile(path, uint32_t(op.Raw(1)), uint32_t(op.Raw(2)));
  if (file != kInvalidHandle && !KeepScriptHandle(HANDLE_FILE, file)) {
    HandleSystem.closeFile(file);
    file = kInvalidHandle;
  }
  if (file == kInvalidHandle) {
    out[0] = 0;
    op.failed = 1;
    return 0;
  }
  FormatHandle(out, file);
  return 0;
}

// OP_FILE_WRITE: writes text p1 without its zero (p2 = 0), or the low 8
// bits of integer p1 as one byte, to the file variable p0 holds.
int32_t OpFileWrite(Operation& op) {
  const char* text = nullptr;
  uint8_t byte = 0;
  if (op.Raw(2) == 0) {
    text = op.Text(1);
  } else {
    byte = uint8_t(op.Int(1));
  }
  intptr_t file;
  if (!HeldHandle(op, 0, HANDLE_FILE, &file)) {
    op.failed = 1;
    return 0;
  }
  bool written = text ? HandleSystem.writeFile(file, text, uint32_t(strlen(text)))
                      : HandleSystem.writeFile(file, &byte, 1);
  if (!written) op.failed = 1;
  return 0;
}

// OP_FILE_READ: variable p1 = the next line (p3 = 0) of at most integer p2
// bytes, or the next byte in decimal (p3 != 0), from the file variable p0
// holds. A maximum below 1 does nothing at all; nothing read empties the
// variable and fails.
int32_t OpFileRead(Operation& op) {
  int32_t maximum = op.Int(2);
  if (maximum < 1) return 0;
  if (maximum > kMaxLineLength) maximum = kMaxLineLength;
  char* out = OutputVariable(op, 1);
  if (!out) return 0;
  intptr_t file;
  bool read = false;
  if (!HeldHandle(op, 0, HANDLE_FILE, &file)) {
    out[0] = 0;
  } else if (op.Raw(3) != 0) {
    uint8_t byte;
    read = HandleSystem.readByte(file, &byte);
    if (read) {
      FormatInt(out, byte);
    } else {
      out[0] = 0;
    }
  } else {
    read = ReadLine(file, out, maximum);
  }
  if (!read) op.failed = 1;
  return 0;
}

// OP_FILE_SEEK: moves the file variable p0 holds by integer p2 from p3
// (FILE_BEGIN, FILE_CURRENT, FILE_END); variable p1, unless negative,
// receives the new position (-1 when the move failed). Without a handle
// nothing happens.
int32_t OpFileSeek(Operation& op) {
  int32_t distance = op.Int(2);
  intptr_t file;
  if (!HeldHandle(op, 0, HANDLE_FILE, &file)) return 0;
  int32_t position = HandleSystem.seekFile(file, distance, uint32_t(op.Raw(3)));
  if (op.Raw(1) < 0) return 0;
  char* out = OutputVariable(op, 1);
  if (out) FormatInt(out, position);
  return 0;
}

}  // namespace kiln
