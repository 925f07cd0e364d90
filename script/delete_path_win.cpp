#include <windows.h>

#include "script/delete_path.h"
#include "script/mark_for_rename.h"
#include "script/runtime_state.h"
#include "startup/path_text.h"
#include "startup/system_helpers.h"
#include "ui/detail_log.h"

namespace kiln {

namespace {

// Language strings of the detail lines, as string references.
constexpr int32_t kDeletedFileText = -(13 + 1);
constexpr int32_t kDeleteAtRebootText = -(14 + 1);
constexpr int32_t kRemovedDirectoryText = -(26 + 1);

constexpr char kAllEntries[] = "\\*.*";

// Reused by every level of the recursion, but only after the level above
// has started its search.
char Pattern[kTextSize];

int Length(const char* text) { return lstrlenA(text); }

void AddError() { ++RuntimeFlags[RF_ERROR_COUNT]; }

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

void DeleteFileEntry(char* path, uint32_t flags) {
  ClearReadOnly(path);
  if (DeleteFileA(path)) {
    LogDetail(path, kDeletedFileText);
  } else {
    DeleteLater(path, flags);
  }
}

void RemoveEmptyDirectory(char* path, uint32_t flags) {
  ClearReadOnly(path);
  if (RemoveDirectoryA(path)) {
    LogDetail(path, kRemovedDirectoryText);
  } else {
    DeleteLater(path, flags);
  }
}

// A junction or symbolic link goes as a link: it is never descended into,
// and its attributes are left alone, since changing them would change
// those of what it points at, outside the tree.
void DeleteLink(char* path, const WIN32_FIND_DATAA& entry, uint32_t flags) {
  bool directory = IsDirectory(entry);
  if (directory ? RemoveDirectoryA(path) : DeleteFileA(path)) {
    LogDetail(path, directory ? kRemovedDirectoryText : kDeletedFileText);
  } else {
    DeleteLater(path, flags);
  }
}

// Deletes what the pattern matches (directory mode: every entry of the
// directory, and with DELETE_RECURSIVE the subdirectories' trees). In
// directory mode the path comes back as it was.
void DeleteEntries(char* path, uint32_t flags) {
  bool directoryMode = (flags & DELETE_DIRECTORY) != 0;
  bool recursive = directoryMode && (flags & DELETE_RECURSIVE);
  CopyString(Pattern, path);
  if (directoryMode) {
    int length = Length(Pattern);
    if (length + Length(kAllEntries) >= kTextSize) {
      AddError();
      return;
    }
    lstrcpyA(Pattern + length, kAllEntries);
  } else {
    CutLastElement(path);  // the path names the containing directory
  }
  int pathLength = Length(path);
  bool addedBackslash = false;
  if ((pathLength > 0 || Pattern[0] == '\\') && pathLength < kTextSize - 1) {
    path[pathLength++] = '\\';
    path[pathLength] = 0;
    addedBackslash = true;
  }

  // Each level keeps its own record: the recursion reuses Pattern only.
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(Pattern, &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const char* name = EntryName(entry);
      if (IsDotEntry(name)) continue;
      if (pathLength + Length(name) >= kTextSize) {
        AddError();
        continue;
      }
      lstrcpyA(path + pathLength, name);
      if (IsDirectory(entry) && !recursive) continue;
      if (IsLink(entry)) {
        DeleteLink(path, entry, flags);
      } else if (IsDirectory(entry)) {
        DeletePath(path, flags);
      } else {
        DeleteFileEntry(path, flags);
      }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
  }
  if (directoryMode && addedBackslash) path[pathLength - 1] = 0;
}

}  // namespace

void DeletePath(char* path, uint32_t flags) {
  int valid = IsValidInstallDir(path);
  if (flags & DELETE_PLAIN) {
    if (!DeleteFileA(path)) AddError();
    return;
  }
  bool directoryMode = (flags & DELETE_DIRECTORY) != 0;
  if (!directoryMode || (valid && (flags & DELETE_RECURSIVE))) DeleteEntries(path, flags);
  if (!directoryMode) return;
  if (!valid) {
    AddError();
    return;
  }
  if (!FindFirstMatch(path)) return;  // nothing there to remove
  AddBackslash(path);
  RemoveEmptyDirectory(path, flags);
}

}  // namespace kiln
