#include <windows.h>

#include "script/expand.h"
#include "script/mark_for_rename.h"
#include "script/rename_file_text.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "base/path_text.h"
#include "base/system_helpers_win.h"

namespace kiln {

namespace {

using MoveFileExFunction = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);

char ShortDestination[kShortPathSize];
char ShortSource[kShortPathSize];
char RenameLine[kRenameLineSize];
char RenameFilePath[kTextSize];

void* ResolveMoveFileEx() { return reinterpret_cast<void*>(ResolveApi(API_MOVE_FILE_EX)); }

// A result of kShortPathSize or more is the size the name would need.
bool TakeShortPath(const char* path, char* out) {
  DWORD length = GetShortPathNameA(path, out, kShortPathSize);
  return length != 0 && length < static_cast<DWORD>(kShortPathSize);
}

// Adds the line to the [Rename] section of the open file; any failure
// leaves the file as it was or half written, as the system left it.
void AddLineToFile(HANDLE file, int32_t lineLength) {
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  if (size == INVALID_FILE_SIZE || high != 0) return;
  uint32_t blockSize = RenameBlockSize(size, static_cast<uint32_t>(lineLength));
  if (blockSize == 0) return;
  char* block = static_cast<char*>(GlobalAlloc(GPTR, blockSize));
  if (!block) return;
  DWORD read = 0;
  if (ReadFile(file, block, size, &read, nullptr) && read == size) {
    uint32_t length = InsertRenameLine(block, size, RenameLine, static_cast<uint32_t>(lineLength));
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    DWORD written;
    WriteFile(file, block, length, &written, nullptr);
  }
  GlobalFree(block);
}

}  // namespace

MoveFileExLookup FindMoveFileEx = ResolveMoveFileEx;

void MarkForRename(const char* source, const char* destination) {
  auto moveFileEx = reinterpret_cast<MoveFileExFunction>(FindMoveFileEx());
  if (moveFileEx &&
      moveFileEx(source, destination, MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT)) {
    AddToFlag(RF_REBOOT_NEEDED, 1);
    return;
  }

  CopyString(ShortDestination, "NUL");
  if (destination) {
    // Only an existing file has a short name.
    HANDLE created = OpenFileKeepAttributes(destination, 0, CREATE_NEW);
    if (created != INVALID_HANDLE_VALUE) CloseHandle(created);
    if (!TakeShortPath(destination, ShortDestination)) return;
  }
  if (!TakeShortPath(source, ShortSource)) return;
  int32_t lineLength = FormatRenameLine(RenameLine, kRenameLineSize, ShortDestination, ShortSource);
  if (lineLength < 0) return;

  ExpandString(RenameFilePath, LoadedHeader ? LoadedHeader->renameFilePath : 0);
  HANDLE file = OpenFileKeepAttributes(RenameFilePath, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (file != INVALID_HANDLE_VALUE) {
    AddLineToFile(file, lineLength);
    CloseHandle(file);
  }
  // Raised once the file was tried, whether or not the line got in.
  AddToFlag(RF_REBOOT_NEEDED, 1);
}

}  // namespace kiln
