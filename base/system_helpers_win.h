// Windows-side helpers shared by every layer: files and temporary names,
// optional system functions, registry strings, processes and the safe DLL
// search. The message box lives with the wizard (ui/message_box_win.h).
#ifndef KILN_BASE_SYSTEM_HELPERS_WIN_H
#define KILN_BASE_SYSTEM_HELPERS_WIN_H

#include <windows.h>
#include <stdint.h>

#include "base/messages.h"

namespace kiln {

// The module every resource is loaded from.
extern HINSTANCE ModuleInstance;

// CreateFileA with read sharing and the file's current attributes.
HANDLE OpenFileKeepAttributes(const char* path, DWORD access, DWORD disposition);
void ClearReadOnly(const char* path);
// Whether `path` names an existing directory.
bool IsDirectoryPath(const char* path);
// Creates a new empty file "kv?XXXX.tmp" in `directory`; its name goes to
// `output`. Returns `output`, or null (output emptied) after 100 tries.
char* MakeTempName(char* output, const char* directory);
// Appends " (" + the system's text for `error` + ")" to `message`, which
// has `room` bytes, when the system has a text for it and it fits.
void AppendSystemReason(char* message, int room, DWORD error);
// The shared find record, or null.
WIN32_FIND_DATAA* FindFirstMatch(const char* pattern);

enum ApiSlot : int {
  API_GET_DISK_FREE_SPACE_EX = 0,
  API_MOVE_FILE_EX = 1,
  API_REG_DELETE_KEY_EX = 2,
  API_OPEN_PROCESS_TOKEN = 3,
  API_LOOKUP_PRIVILEGE_VALUE = 4,
  API_ADJUST_TOKEN_PRIVILEGES = 5,
  API_GET_USER_DEFAULT_UI_LANGUAGE = 6,
  API_SH_AUTO_COMPLETE = 7,
  API_SH_GET_FOLDER_PATH = 8,
};
// A GetProcAddress result typed as the function it is.
template <typename Function>
Function ProcAs(FARPROC address) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}
// Address of an optional system function, or null.
FARPROC ResolveApi(int slot);
// ResolveApi typed as the function it is.
template <typename Function>
Function ResolveApiAs(int slot) {
  return ProcAs<Function>(ResolveApi(slot));
}
void PumpMessages(UINT message);
// The predefined key (HKEY_CLASSES_ROOT...) a script's or a header's 32-bit
// root constant such as 0x80000002 names: the predefined handles are those
// values sign-extended to pointer width.
inline HKEY PredefinedKey(uint32_t root) { return reinterpret_cast<HKEY>(intptr_t(int32_t(root))); }
void ReadRegistryString(HKEY root, const char* subkey, const char* name, char* output,
                        int use64BitView);
// Starts a process; returns its handle (the caller closes it) or null.
HANDLE StartProcess(char* commandLine);
// Keeps every later LoadLibrary inside the system directory where the
// system supports that (SetDefaultDllDirectories), so a DLL planted next
// to a downloaded installer is never picked up.
void RestrictDllSearch();
// Loads a system DLL from the system directory only (a manifest's
// side-by-side redirection, as for comctl32 version 6, still applies when
// the system supports LOAD_LIBRARY_SEARCH_SYSTEM32).
HMODULE LoadSystemLibrary(const char* name);
// IsDBCSLeadByte of the ANSI code page; installed with SetLeadByteTest at
// process start.
bool SystemLeadByteTest(uint8_t byte);

}  // namespace kiln

#endif  // KILN_BASE_SYSTEM_HELPERS_WIN_H
