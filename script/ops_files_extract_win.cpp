// OP_EXTRACT_FILE: a stored file copied out of the data block into a file
// on disk, under the instruction's overwrite mode, with the prompt for a
// target that cannot be opened and the stored file time.
//
// A file that replaces another is written under a temporary name beside
// it and moved over it once complete, so a write that fails half-way (a
// full disk) leaves the file that stood there, not a truncated one; a new
// file that fails is deleted.
#include <windows.h>

#include "datablock/record_reader.h"
#include "format/script_image.h"
#include "script/expand.h"
#include "script/ops_files.h"
#include "script/ops_files_rules.h"
#include "script/runner_system.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "base/path_text.h"
#include "base/system_helpers_win.h"
#include "script/detail_log.h"

namespace kiln {

namespace {

// The buffers of the instruction, in the slots of its raw parameters p0, p2
// and p3, so that the name (text p1, in its own slot) stays readable until
// the end.
constexpr int kTargetSlot = 0;   // the full, cleaned target path
constexpr int kMessageSlot = 2;  // the prompt or the fatal message
constexpr int kSavedSlot = 3;    // variable 0 while the prompt is expanded
constexpr int kPartSlot = 4;     // the temporary file written first

constexpr int32_t kAbortedText = LanguageString(5);
constexpr int32_t kDataErrorText = LanguageString(17);
constexpr int32_t kExtractingText = LanguageString(21);
constexpr int32_t kWriteErrorText = LanguageString(22);
constexpr int32_t kSkippedText = LanguageString(29);

// The target's last-write time in `time`, or null when there is none.
const FileTimeWords* ExistingTime(const char* target, FileTimeWords* time) {
  WIN32_FIND_DATAA* found = FindFirstMatch(target);
  if (!found) return nullptr;
  time->low = found->ftLastWriteTime.dwLowDateTime;
  time->high = found->ftLastWriteTime.dwHighDateTime;
  return time;
}

void AdjustDetailLogMode(int32_t step) {
  int32_t& mode = RuntimeFlags[RF_DETAIL_LOG_MODE];
  mode = int32_t(uint32_t(mode) + uint32_t(step));
}

// Opens the target for writing. A new file is made right away and written
// where it goes (nothing stands there to keep), in one call: that is the
// common case, and under wine every look-up of a missing name costs a scan
// of the folder. An existing one is opened without changing it, which
// tells whether it may be written (not in use, not a folder); it is then
// replaced from a temporary file. `created` says whether the open made it.
HANDLE OpenTarget(const char* target, int32_t mode, bool* created) {
  HANDLE file = CreateFileA(target, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  *created = file != INVALID_HANDLE_VALUE;
  if (*created || mode == OVERWRITE_NEVER) return file;
  if (mode == OVERWRITE_ALWAYS) ClearReadOnly(target);
  file = OpenFileKeepAttributes(target, GENERIC_WRITE, OPEN_ALWAYS);
  // Gone between the two calls: made now.
  *created = file != INVALID_HANDLE_VALUE && GetLastError() != ERROR_ALREADY_EXISTS;
  return file;
}

// The temporary file beside `target`, named in ParamSlots[kPartSlot]; null
// when none can be made there (a path too long for one).
HANDLE OpenPartFile(const char* target) {
  char* directory = ParamSlots[kMessageSlot];
  CopyString(directory, target);
  CutLastElement(directory);
  char* part = MakeTempName(ParamSlots[kPartSlot], directory);
  if (!part) return nullptr;
  HANDLE file = CreateFileA(part, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) return file;
  DeleteFileA(part);
  return nullptr;
}

// Copies the record into `file` with its stored time; the record reader's
// result, and in `error` the system's reason when a write failed. Only a
// file that had contents (`cutEnd`) is cut where the record ends: under
// wine that call costs as much as closing the file.
int32_t WriteRecord(int32_t position, HANDLE file, bool cutEnd, const FileTimeWords& stored,
                    DWORD* error) {
  // While raised, the decoder's progress rewrites the line just logged.
  AdjustDetailLogMode(1);
  int32_t result = ReadRecord(position, file, nullptr, 0);
  *error = GetLastError();
  AdjustDetailLogMode(-1);
  if (result >= 0 && cutEnd && !SetEndOfFile(file)) {
    *error = GetLastError();
    result = DECODE_WRITE_ERROR;
  }
  if (HasStoredTime(stored)) {
    FILETIME time = {stored.low, stored.high};
    SetFileTime(file, &time, nullptr, &time);
  }
  return result;
}

// Moves the complete part file over the target, keeping the target's
// attributes (a hidden or system file stays one).
bool ReplaceTarget(const char* part, const char* target, DWORD attributes) {
  if (!MoveFileExA(part, target, MOVEFILE_REPLACE_EXISTING)) return false;
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(target, attributes);
  return true;
}

// The prompt may name the file through variable 0, which is put back
// before the box shows.
int AskAboutTarget(const char* target, int32_t prompt, int32_t modeWord) {
  char* saved = ParamSlots[kSavedSlot];
  char* message = ParamSlots[kMessageSlot];
  CopyString(saved, Variables[0]);
  CopyString(Variables[0], target);
  ExpandString(message, prompt);
  CopyString(Variables[0], saved);
  return System.showMessage(message, PromptStyle(modeWord));
}

}  // namespace

// OP_EXTRACT_FILE: record p2 into the file named by text p1 (joined to
// VAR_OUTPUT_DIR when relative), overwrite mode and prompt style from p0,
// stored time p3 (low) and p4 (high), prompt text p5.
int32_t OpExtractFile(Operation& op) {
  const int32_t modeWord = op.Raw(0);
  const FileTimeWords stored = {uint32_t(op.Raw(3)), uint32_t(op.Raw(4))};
  const char* name = op.Text(1);
  const char* target = BuildExtractTarget(ParamSlots[kTargetSlot], Variables[VAR_OUTPUT_DIR], name);

  int32_t mode = modeWord & kOverwriteModeMask;
  HANDLE file;
  bool created;
  for (;;) {
    FileTimeWords existing;
    if (mode >= OVERWRITE_IF_OLDER) {
      mode = ResolveOverwriteMode(mode, ExistingTime(target, &existing), stored);
    }
    file = OpenTarget(target, mode, &created);
    if (file != INVALID_HANDLE_VALUE) break;
    if (mode != OVERWRITE_ALWAYS) {
      LogDetail(name, kSkippedText);
      op.failed = mode == OVERWRITE_TRY ? 1 : 0;
      return 0;
    }
    // A retry opens as mode 0 again, with no second look at the times.
    int answer = AskAboutTarget(target, op.Raw(5), modeWord);
    if (answer == IDRETRY) continue;
    if (answer == IDIGNORE) {
      op.failed = 1;
      return 0;
    }
    LogDetail(target, kAbortedText);
    return CODE_ABORT;
  }

  LogDetail(name, kExtractingText);
  const DWORD attributes = created ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(target);
  HANDLE part = created ? nullptr : OpenPartFile(target);
  DWORD error = 0;
  int32_t result;
  if (part) {
    CloseHandle(file);
    result = WriteRecord(op.Raw(2), part, false, stored, &error);
    CloseHandle(part);
    const char* partName = ParamSlots[kPartSlot];
    if (result >= 0 && !ReplaceTarget(partName, target, attributes)) {
      error = GetLastError();
      result = DECODE_WRITE_ERROR;
    }
    if (result < 0) DeleteFileA(partName);
  } else {
    // A new target, or no room for a temporary name beside an existing
    // one: the target itself.
    result = WriteRecord(op.Raw(2), file, !created, stored, &error);
    CloseHandle(file);
  }
  if (result >= 0) return 0;
  if (created) DeleteFileA(target);

  // The message goes to the detail log (and a run log) too: a silent run
  // shows no box.
  char* message = ParamSlots[kMessageSlot];
  if (result == DECODE_WRITE_ERROR) {
    AppendText(ExpandString(message, kWriteErrorText), name);
    AppendSystemReason(message, kTextSize, error);
  } else {
    ExpandString(message, kDataErrorText);
  }
  LogDetail(message, 0);
  System.showMessage(message, kFatalMessageStyle);
  return CODE_ABORT;
}

}  // namespace kiln
