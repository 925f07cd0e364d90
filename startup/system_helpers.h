// Windows-side helpers shared by every subsystem: message boxes with silent
// answers, temporary names, optional system functions, registry strings,
// processes and the installation-directory check.
#ifndef KILN_STARTUP_SYSTEM_HELPERS_H
#define KILN_STARTUP_SYSTEM_HELPERS_H

#include <windows.h>
#include <stdint.h>

#include "script/runner_system.h"

namespace kiln {

// Bits 0..20: the MB_* style; bits 21..31: the answer in silent mode
// (0 = none, the box is shown even when silent). The fatal messages'
// style, kFatalMessageStyle, is in script/runner_system.h.
using MessageStyle = uint32_t;

// The module every resource is loaded from.
extern HINSTANCE ModuleInstance;
// The caption of every message box; "错误" until a language is chosen.
extern char CaptionText[8192];

// Shows `text` with CaptionText over the wizard frame, or returns the
// silent answer at once when the run is silent and the style has one.
// Not re-entrant: it fills MessageBoxRecord, which stays readable after.
int ShowMessage(const char* text, MessageStyle style);
extern MSGBOXPARAMSA MessageBoxRecord;
// CreateFileA with read sharing and the file's current attributes.
HANDLE OpenFileKeepAttributes(const char* path, DWORD access, DWORD disposition);
void ClearReadOnly(const char* path);
// Creates a new empty file "kv?XXXX.tmp" in `directory`; its name goes to
// `output`. Returns `output`, or null (output emptied) after 100 tries.
char* MakeTempName(char* output, const char* directory);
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
int IsValidInstallDir(const char* path);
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

#endif
