#include <windows.h>
#include <ole2.h>

#include "datablock/locate.h"
#include "script/code_runner.h"
#include "script/delete_path.h"
#include "script/plugins.h"
#include "script/runtime_state.h"
#include "startup/launch.h"
#include "startup/process_entry.h"
#include "startup/run_log.h"
#include "base/system_helpers_win.h"
#include "ui/message_box_win.h"

namespace kiln {

namespace {

using OpenProcessTokenFunction = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using LookupPrivilegeValueFunction = BOOL(WINAPI*)(LPCSTR, LPCSTR, PLUID);
using AdjustTokenPrivilegesFunction = BOOL(WINAPI*)(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD,
                                                    PTOKEN_PRIVILEGES, PDWORD);

// ExitWindowsEx needs the shutdown privilege enabled in the token; every
// failure here just lets ExitWindowsEx fail in turn.
void EnableShutdownPrivilege() {
  auto openToken = ResolveApiAs<OpenProcessTokenFunction>(API_OPEN_PROCESS_TOKEN);
  auto lookup = ResolveApiAs<LookupPrivilegeValueFunction>(API_LOOKUP_PRIVILEGE_VALUE);
  auto adjust = ResolveApiAs<AdjustTokenPrivilegesFunction>(API_ADJUST_TOKEN_PRIVILEGES);
  HANDLE token;
  if (!openToken || !lookup || !adjust ||
      !openToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    return;
  }
  TOKEN_PRIVILEGES privileges;
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  lookup(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
  adjust(token, FALSE, &privileges, 0, nullptr, nullptr);
  CloseHandle(token);
}

void CloseIfOpen(HANDLE& file) {
  if (file) {
    CloseHandle(file);
    file = nullptr;
  }
}

}  // namespace

void ShutdownCleanup() {
  CloseIfOpen(OwnFile);
  CloseIfOpen(CacheFile);  // delete-on-close: the cache file goes with it
  // A loaded DLL cannot be deleted: the plug-ins go before their directory.
  UnloadPlugins();
  DeletePath(Variable(VAR_PLUGINS_DIR), DELETE_DIRECTORY | DELETE_RECURSIVE | DELETE_AT_REBOOT);
}

void FinishProcess(int exitCode) {
  ShutdownCleanup();
  OleUninitialize();
  if (FatalMessage) {
    WriteRunLog(FatalMessage);  // also when /S keeps the box away
    ShowMessage(FatalMessage, kFatalMessageStyle);
    WriteRunLogExit(kExitFailed, false);
    ExitProcess(kExitFailed);
  }
  if (RuntimeFlags[RF_REBOOT_AT_EXIT] != 0) {
    WriteRunLog("Restarting Windows, as the installation asked");
    EnableShutdownPrivilege();
    // The callback may still set the exit code, so it is read afterwards.
    if (!ExitWindowsEx(EWX_REBOOT, 0)) {
      WriteRunLog("Windows could not be restarted");
      RunCallback(CB_REBOOT_FAILED);
    }
  }
  const bool setByScript = RuntimeFlags[RF_EXIT_CODE] != -1;
  if (setByScript) exitCode = RuntimeFlags[RF_EXIT_CODE];
  WriteRunLogExit(exitCode, setByScript);
  ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace kiln
