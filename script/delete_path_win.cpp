#include <windows.h>

#include "script/delete_path.h"
#include "script/mark_for_rename.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "base/path_text.h"
#include "base/system_helpers_win.h"
#include "script/install_dir.h"
#include "script/detail_log.h"

namespace kiln {

namespace {

// The detail lines.
constexpr int32_t kDeletedFileText = LanguageString(13);
constexpr int32_t kDeleteAtRebootText = LanguageString(14);
constexpr int32_t kRemovedDirectoryText = LanguageString(26);

constexpr char kAllEntries[] = "\\*.*";

// Reused by every level of the recursion, but only after the level above
// has started its search.
char Pattern[kTextSize];

void AddError() { AddToFlag(RF_ERROR_COUNT, 1); }

// A '?' stands for a character the ANSI code page cannot show: only the
// short name then reaches the entry.
const char* EntryName(const WIN32_FIND_DATAA& entry) {
  if (*FindChar(entry.cFileName, '?') && entry.cAlternateFileName[0]) {
    return entry.cAlternateFileName;
  }
  return entry.cFileName;
}

bool IsDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// After a failed deletion of `path`: schedule it for the reboot, or count
// the failure.
void DeleteLater(char* path, uint32_t flags) {
  if (flags & DELETE_AT_REBOOT) {
    LogDetail(path, kDeleteAtRebootText);
    MarkForRename(path, nullptr);
  } else {
    AddError();
  }
}

bool IsLink(const WIN32_FIND_DATAA& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsDirectory(const WIN32_FIND_DATAA& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Deletes the file or the empty directory at `path`; what cannot go now
// goes to DeleteLater. A junction or symbolic link (`link`) keeps
// its attributes, since changing them would change those of what it
// points at, outside the tree.
void RemoveEntry(char* path, bool directory, bool link, uint32_t flags) {
  if (!link) ClearReadOnly(path);
  if (directory ? RemoveDirectoryA(path) : DeleteFileA(path)) {
    LogDetail(path, directory ? kRemovedDirectoryText : kDeletedFileText);
  } else {
    DeleteLater(path, flags);
  }
}

// Deletes what the pattern matches, or in directory mode (only a
// recursive removal gets here) every entry of the directory, the
// subdirectories' trees included, and gives the path back as it was.
void DeleteEntries(char* path, uint32_t flags) {
  bool directoryMode = (flags & DELETE_DIRECTORY) != 0;
  CopyString(Pattern, path);
  if (directoryMode) {
    int length = TextLength(Pattern);
    if (length + TextLength(kAllEntries) >= kTextSize) {
      AddError();
      return;
    }
    CopyString(Pattern + length, kAllEntries);
  } else {
    CutLastElement(path);  // the path names the containing directory
  }
  // In directory mode the pattern's room check has left room for the
  // backslash, and the pattern starts with one when the path is empty: the
  // backslash is always added, and taken off again at the end.
  int pathLength = TextLength(path);
  if ((pathLength > 0 || Pattern[0] == '\\') && pathLength < kTextSize - 1) {
    path[pathLength++] = '\\';
    path[pathLength] = 0;
  }

  // Each level keeps its own record: the recursion reuses Pattern only.
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(Pattern, &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const char* name = EntryName(entry);
      if (IsDotEntry(name)) continue;
      if (pathLength + TextLength(name) >= kTextSize) {
        AddError();
        continue;
      }
      CopyString(path + pathLength, name);
      bool directory = IsDirectory(entry);
      if (directory && !directoryMode) continue;
      // A junction or symbolic link is never descended into.
      if (directory && !IsLink(entry)) {
        DeletePath(path, flags);
      } else {
        RemoveEntry(path, directory, IsLink(entry), flags);
      }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
  }
  if (directoryMode) path[pathLength - 1] = 0;
}

}  // namespace

void DeletePath(char* path, uint32_t flags) {
  if (flags & DELETE_PLAIN) {
    if (!DeleteFileA(path)) AddError();
    return;
  }
  if (!(flags & DELETE_DIRECTORY)) {
    DeleteEntries(path, flags);
    return;
  }
  // Checked only here: it looks up every element of the path.
  if (!IsValidInstallDir(path)) {
    AddError();
    return;
  }
  if (flags & DELETE_RECURSIVE) DeleteEntries(path, flags);
  if (!FindFirstMatch(path)) return;  // nothing there to remove
  AddBackslash(path);
  RemoveEntry(path, true, false, flags);
}

}  // namespace kiln
