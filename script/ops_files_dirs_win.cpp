// Directory, rename and deletion instructions. Deletions and reboot-time
// renames are DeletePath's and MarkForRename's work; these only decode the
// parameters and report.
#include <windows.h>

#include "format/script_image.h"
#include "script/delete_path.h"
#include "script/expand.h"
#include "script/mark_for_rename.h"
#include "script/ops_files.h"
#include "script/ops_files_rules.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "base/path_text.h"
#include "base/system_helpers_win.h"
#include "script/detail_log.h"

namespace kiln {

namespace {

constexpr int32_t kCreatedDirText = LanguageString(10);
constexpr int32_t kOutputDirText = LanguageString(25);
constexpr int32_t kRenameAtRebootText = LanguageString(27);
constexpr int32_t kRenamedText = LanguageString(28);

// A level stands when it was created or already is a directory; a file of
// that name is in the way.
bool CreateLevel(const char* prefix) {
  if (CreateDirectoryA(prefix, nullptr)) return true;
  return GetLastError() == ERROR_ALREADY_EXISTS && IsDirectoryPath(prefix);
}

}  // namespace

// OP_RENAME: move path p0 to path p1; when that fails and raw p2 allows,
// schedule the move for the next reboot. Text p3 follows the detail line.
int32_t OpRename(Operation& op) {
  const char* source = op.Path(0);
  const char* destination = op.Path(1);
  const char* detail = op.Text(3);
  if (MoveFileExA(source, destination, MOVEFILE_COPY_ALLOWED)) {
    LogDetail(detail, kRenamedText);
    return 0;
  }
  if (op.Raw(2) == 0 || !FindFirstMatch(source)) {
    op.failed = 1;
    return 0;
  }
  MarkForRename(source, destination);
  LogDetail(detail, kRenameAtRebootText);
  return 0;
}

// OP_DELETE_FILE: DeletePath of text p0 (a name or a pattern, not cleaned)
// with flags p1; DeletePath counts its own failures.
int32_t OpDeleteFile(Operation& op) {
  DeletePath(op.Text(0), uint32_t(op.Raw(1)));
  return 0;
}

// OP_REMOVE_DIR: DeletePath of path p0 with flags p1.
int32_t OpRemoveDir(Operation& op) {
  DeletePath(op.Path(0), uint32_t(op.Raw(1)));
  return 0;
}

// OP_CREATE_DIR: create path p0 level by level, counting each level that
// fails; with raw p1 it also becomes VAR_OUTPUT_DIR and the current
// directory.
int32_t OpCreateDir(Operation& op) {
  char* path = op.Path(0);
  op.failed = CreateDirectoryLevels(path, CreateLevel);
  if (op.Raw(1) != 0) {
    LogDetail(path, kOutputDirText);
    CopyString(Variables[VAR_OUTPUT_DIR], path);
    SetCurrentDirectoryA(path);
  } else {
    LogDetail(path, kCreatedDirText);
  }
  return 0;
}

}  // namespace kiln
