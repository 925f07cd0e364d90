/*
 * Loads system DLLs from the system directory only, resolves functions that may be missing on some
 * Windows versions, and wraps registry, process and message calls. ResolveApi turns a slot into an
 * address through a table, loading the module with LoadSystemLibrary when the process doesn't hold
 * it yet. That function and RestrictDllSearch both depend on one cached lookup, which tells
 * whether the system knows the search flags.
 */
#include "base/path_text.h"
#include "base/system_helpers_win.h"

namespace kiln {

HINSTANCE ModuleInstance;

namespace {

struct OptionalApi {
  const char* module;
  const char* function;
};

// Indexed by ApiSlot.
constexpr OptionalApi kOptionalApis[] = {
    {"KERNEL32", "GetDiskFreeSpaceExA"},      {"KERNEL32", "MoveFileExA"},
    {"ADVAPI32", "RegDeleteKeyExA"},          {"ADVAPI32", "OpenProcessToken"},
    {"ADVAPI32", "LookupPrivilegeValueA"},    {"ADVAPI32", "AdjustTokenPrivileges"},
    {"KERNEL32", "GetUserDefaultUILanguage"}, {"SHLWAPI", "SHAutoComplete"},
    {"SHFOLDER", "SHGetFolderPathA"},
};
constexpr int kOptionalApiCount = sizeof kOptionalApis / sizeof kOptionalApis[0];

constexpr DWORD kRegistryTextSize = 8192;

STARTUPINFOA StartupRecord;

using SetDllDirectoriesFunction = BOOL(WINAPI*)(DWORD flags);

// SetDefaultDllDirectories, looked up once, or null. The
// LOAD_LIBRARY_SEARCH_* flags exist where it does (Windows 8, or Windows 7
// with KB2533623).
SetDllDirectoriesFunction SetDefaultDllDirectoriesApi() {
  // Kept apart from the pointer so that a null result is remembered too and the lookup isn't
  // repeated.
  static bool lookedUp;
  static SetDllDirectoriesFunction function;
  if (!lookedUp) {
    function = ProcAs<SetDllDirectoriesFunction>(
        GetProcAddress(GetModuleHandleA("KERNEL32"), "SetDefaultDllDirectories"));
    lookedUp = true;
  }
  return function;
}

bool HasDot(const char* name) { return *FindChar(name, '.') != 0; }

}  // namespace

void RestrictDllSearch() {
  SetDllDirectoriesFunction setDirectories = SetDefaultDllDirectoriesApi();
  if (setDirectories) setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HMODULE LoadSystemLibrary(const char* name) {
  // By name, so that the manifest still picks comctl32 version 6; the
  // flag keeps the search inside the system directory.
  if (SetDefaultDllDirectoriesApi()) {
    return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }

  // The longest result fits: 259 for the directory, 1 backslash, 48 for the name, 4 for ".dll" and
  // the zero make 313 of 324 bytes.
  char path[MAX_PATH + 64];
  UINT length = GetSystemDirectoryA(path, MAX_PATH);
  int nameLength = TextLength(name);
  if (length == 0 || length >= MAX_PATH || nameLength > 48) return nullptr;
  path[length++] = '\\';
  CopyString(path + length, name);
  if (!HasDot(name)) CopyString(path + length + nameLength, ".dll");
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

FARPROC ResolveApi(int slot) {
  if (slot < 0 || slot >= kOptionalApiCount) return nullptr;
  const OptionalApi& api = kOptionalApis[slot];
  HMODULE module = GetModuleHandleA(api.module);
  // The module is not freed here, so the address returned below stays valid.
  if (!module) module = LoadSystemLibrary(api.module);
  if (!module) return nullptr;
  return GetProcAddress(module, api.function);
}

void PumpMessages(UINT message) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, message, message, PM_REMOVE)) DispatchMessageA(&msg);
}

// `output` must hold 8192 bytes, as no size is passed. It ends up empty when the key or value
// can't be read, isn't text, or is too long.
void ReadRegistryString(HKEY root, const char* subkey, const char* name, char* output,
                        int use64BitView) {
  output[0] = 0;
  HKEY key;
  REGSAM access = KEY_READ | (use64BitView ? KEY_WOW64_64KEY : 0);
  if (RegOpenKeyExA(root, subkey, 0, access, &key) != ERROR_SUCCESS) return;
  DWORD type = 0;
  DWORD size = kRegistryTextSize;
  LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(output), &size);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    output[0] = 0;
  } else if (size < kRegistryTextSize) {
    // A value stored without its terminating zero would run on into
    // whatever the buffer held before.
    output[size] = 0;
  }
  // Covers a value that fills all 8192 bytes, for which the branch above has no room to add a
  // zero.
  output[kRegistryTextSize - 1] = 0;
  RegCloseKey(key);
}

HANDLE StartProcess(char* commandLine) {
  PROCESS_INFORMATION info;
  StartupRecord.cb = sizeof StartupRecord;
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &StartupRecord, &info)) {
    return nullptr;
  }
  // Only the process handle goes to the caller; the thread handle would leak if left open.
  CloseHandle(info.hThread);
  return info.hProcess;
}

bool SystemLeadByteTest(uint8_t byte) { return IsDBCSLeadByte(byte) != FALSE; }

}  // namespace kiln
