// The handle instructions' system functions on Windows.
#include <windows.h>

#include "script/ops_file_handles_system.h"
#include "base/system_helpers_win.h"

namespace kiln {

namespace {

static_assert(sizeof(HANDLE) == sizeof(intptr_t), "a handle is pointer-sized");
static_assert(kFindNameSize == sizeof(WIN32_FIND_DATAA{}.cFileName), "cFileName is MAX_PATH");

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

KILN_REGISTER_ARGS intptr_t OpenScriptFile(const char* path, uint32_t access,
                                           uint32_t disposition) {
  return reinterpret_cast<intptr_t>(OpenFileKeepAttributes(path, access, disposition));
}

KILN_REGISTER_ARGS void CloseFile(intptr_t file) { CloseHandle(AsHandle(file)); }

KILN_REGISTER_ARGS bool WriteBytes(intptr_t file, const void* data, uint32_t size) {
  DWORD written;
  return WriteFile(AsHandle(file), data, size, &written, nullptr) != FALSE;
}

KILN_REGISTER_ARGS bool ReadByte(intptr_t file, uint8_t* byte) {
  DWORD read;
  return ReadFile(AsHandle(file), byte, 1, &read, nullptr) && read == 1;
}

KILN_REGISTER_ARGS int32_t SeekFile(intptr_t file, int32_t distance, uint32_t method) {
  return int32_t(SetFilePointer(AsHandle(file), distance, nullptr, method));
}

// lstrcpynA stops inside the record's cFileName, which is always ended.
KILN_REGISTER_ARGS intptr_t FindFirst(const char* pattern, char* name) {
  WIN32_FIND_DATAA record;
  HANDLE find = FindFirstFileA(pattern, &record);
  if (find != INVALID_HANDLE_VALUE) lstrcpynA(name, record.cFileName, kFindNameSize);
  return reinterpret_cast<intptr_t>(find);
}

KILN_REGISTER_ARGS bool FindNext(intptr_t find, char* name) {
  WIN32_FIND_DATAA record;
  if (!FindNextFileA(AsHandle(find), &record)) return false;
  lstrcpynA(name, record.cFileName, kFindNameSize);
  return true;
}

KILN_REGISTER_ARGS void CloseFind(intptr_t find) { FindClose(AsHandle(find)); }

}  // namespace

HandleFunctions HandleSystem = {OpenScriptFile, CloseFile, WriteBytes, ReadByte,
                                SeekFile,       FindFirst, FindNext,   CloseFind};

}  // namespace kiln
