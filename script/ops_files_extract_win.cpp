// OP_EXTRACT_FILE: a stored file copied out of the data block into a file
// on disk, under the instruction's overwrite mode, with the prompt for a
// target that cannot be opened and the stored file time.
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

HANDLE OpenTarget(const char* target, int32_t mode) {
  if (mode == OVERWRITE_ALWAYS) ClearReadOnly(target);
  return OpenFileKeepAttributes(target, GENERIC_WRITE,
                                mode == OVERWRITE_NEVER ? CREATE_NEW : CREATE_ALWAYS);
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

void AdjustDetailLogMode(int32_t step) {
  int32_t& mode = RuntimeFlags[RF_DETAIL_LOG_MODE];
  mode = int32_t(uint32_t(mode) + uint32_t(step));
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
  for (;;) {
    FileTimeWords existing;
    if (mode >= OVERWRITE_IF_OLDER) {
      mode = ResolveOverwriteMode(mode, ExistingTime(target, &existing), stored);
    }
    file = OpenTarget(target, mode);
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
  // While raised, the decoder's progress rewrites the line just logged.
  AdjustDetailLogMode(1);
  int32_t result = ReadRecord(op.Raw(2), file, nullptr, 0);
  AdjustDetailLogMode(-1);
  if (HasStoredTime(stored)) {
    FILETIME time = {stored.low, stored.high};
    SetFileTime(file, &time, nullptr, &time);
  }
  CloseHandle(file);
  if (result >= 0) return 0;

  // What was written so far stays on disk.
  char* message = ParamSlots[kMessageSlot];
  if (result == DECODE_WRITE_ERROR) {
    AppendText(ExpandString(message, kWriteErrorText), name);
  } else {
    ExpandString(message, kDataErrorText);
  }
  System.showMessage(message, kFatalMessageStyle);
  return CODE_ABORT;
}

}  // namespace kiln
