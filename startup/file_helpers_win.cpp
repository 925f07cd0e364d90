#include "script/script_image.h"
#include "startup/path_text.h"
#include "startup/system_helpers.h"

namespace kiln {

namespace {

constexpr int kTempNameTries = 100;

WIN32_FIND_DATAA FindRecord;
char InstallDirWork[8192];

int Length(const char* text) { return lstrlenA(text); }

}  // namespace

HANDLE OpenFileKeepAttributes(const char* path, DWORD access, DWORD disposition) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) attributes = 0;
  // With the current attributes CREATE_ALWAYS may replace a hidden or
  // system file, which plain attributes would be refused.
  return CreateFileA(path, access, FILE_SHARE_READ, nullptr, disposition, attributes, nullptr);
}

void ClearReadOnly(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    SetFileAttributesA(path, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
}

char* MakeTempName(char* output, const char* directory) {
  for (int i = 0; i < kTempNameTries; ++i) {
    char prefix[4] = {'k', 'v', static_cast<char>('a' + GetTickCount() % 26), 0};
    if (GetTempFileNameA(directory, prefix, 0, output)) return output;
  }
  output[0] = 0;
  return nullptr;
}

WIN32_FIND_DATAA* FindFirstMatch(const char* pattern) {
  HANDLE search = FindFirstFileA(pattern, &FindRecord);
  if (search == INVALID_HANDLE_VALUE) return nullptr;
  FindClose(search);
  return &FindRecord;
}

int IsValidInstallDir(const char* path) {
  char* work = InstallDirWork;
  CopyString(work, path);
  char* tail = SkipRoot(work);
  if (!tail) return 0;
  CleanPath(tail);
  if ((HeaderFlags & HF_NO_ROOT_DIR) && (*tail == 0 || *tail == '\\')) return 0;

  // Elements that don't exist yet are fine; one that is a file is not.
  int rootLength = static_cast<int>(tail - work);
  while (Length(work) > rootLength) {
    WIN32_FIND_DATAA* found = FindFirstMatch(work);
    if (found && !(found->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    CutLastElement(work);
  }
  // The drive or share itself must exist.
  AddBackslash(work);
  return GetFileAttributesA(work) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

}  // namespace kiln
