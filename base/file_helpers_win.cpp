#include "base/path_text.h"
#include "base/system_helpers_win.h"

namespace kiln {

namespace {

constexpr int kTempNameTries = 100;

WIN32_FIND_DATAA FindRecord;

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

bool IsDirectoryPath(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void AppendSystemReason(char* message, int room, DWORD error) {
  char reason[256];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, reason, sizeof reason, nullptr);
  // The text ends in a full stop and a line break, which a line of its own
  // in brackets does without.
  while (length > 0 && (reason[length - 1] == '\r' || reason[length - 1] == '\n' ||
                        reason[length - 1] == ' ' || reason[length - 1] == '.')) {
    --length;
  }
  if (error == 0 || length == 0) return;
  reason[length] = 0;
  int used = TextLength(message);
  if (used + int(length) + 4 > room) return;
  CopyString(message + used, " (");
  CopyString(message + used + 2, reason);
  CopyString(message + used + 2 + length, ")");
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

}  // namespace kiln
