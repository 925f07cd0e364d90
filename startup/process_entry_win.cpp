#include "startup/process_entry.h"

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include "datablock/locate.h"
#include "format/datablock_format.h"
#include "script/folder_codes_win.h"
#include "script/runtime_state.h"
#include "startup/command_line.h"
#include "startup/launch.h"
#include "startup/messages.h"
#include "startup/path_text.h"
#include "startup/system_helpers.h"

namespace kiln {

uint32_t StartupFlags;
const char* FatalMessage;

namespace {

constexpr UINT kErrorMode = SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS;
constexpr char kWindowsTempSuffix[] = "\\Temp";

// comctl32 is not a known DLL, so it is loaded at run time rather than
// imported. By name: the manifest's dependency redirects the name to
// version 6 in WinSxS before any search (a process whose dependency can't
// be met never starts), while a system-directory path would bypass the
// redirection and load version 5.
void InitCommonControlsAtRunTime() {
  using InitFunction = void(WINAPI*)();
  HMODULE comctl = LoadLibraryA("comctl32.dll");
  FARPROC address = comctl ? GetProcAddress(comctl, "InitCommonControls") : nullptr;
  if (address) ProcAs<InitFunction>(address)();
}

bool ChooseTempDir() {
  char* temp = Variable(VAR_TEMP);
  DWORD length = GetTempPathA(kTextSize, temp);
  if (length == 0 || length >= static_cast<DWORD>(kTextSize)) temp[0] = 0;
  if (PrepareTempDir()) return true;

  constexpr UINT kRoom = kTextSize - (sizeof kWindowsTempSuffix - 1);
  UINT windowsLength = GetWindowsDirectoryA(temp, kRoom);
  if (windowsLength == 0 || windowsLength >= kRoom) {
    temp[0] = 0;
  } else {
    lstrcpyA(temp + windowsLength, kWindowsTempSuffix);
  }
  return PrepareTempDir();
}

int StartUp() {
  RestrictDllSearch();
  SetLeadByteTest(SystemLeadByteTest);
  FatalMessage = kMessageTempFileError;

  InitCommonControlsAtRunTime();
  SetErrorMode(kErrorMode);
  RuntimeFlags[RF_OLE_STATUS] = OleInitialize(nullptr);
  InitStringExpansion();
  SHFILEINFOA shellInfo;  // the call only loads the shell
  SHGetFileInfoA("", 0, &shellInfo, sizeof shellInfo, 0);
  CopyString(CaptionText, kCaptionError);
  CopyString(Variable(VAR_COMMAND_LINE), GetCommandLineA());
  ModuleInstance = GetModuleHandleA(nullptr);

  CommandLineScan scan = ScanCommandLine(Variable(VAR_COMMAND_LINE), Variable(VAR_INSTALL_DIR));
  StartupFlags = scan.flags;
  // "/S" silences the fatal messages too, even those before any header.
  RuntimeFlags[RF_SILENT] |= static_cast<int32_t>(StartupFlags & DBF_SILENT);

  if (!ChooseTempDir()) return 0;
  DeleteFileA(Variable(VAR_LANGUAGE));  // the probe file

  const char* message = LocateDataBlock(StartupFlags);
  if (message) {
    FatalMessage = message;
    return 0;
  }
  if (IsUninstaller) return TakeUninstallerRoad(scan.argumentsStart);
  return TakeLaunchRoad();
}

}  // namespace

int TakeLaunchRoad() {
  FatalMessage = nullptr;
  RuntimeFlags[RF_EXIT_CODE] = -1;
  return Launch();
}

bool PrepareTempDir() {
  char* temp = Variable(VAR_TEMP);
  CleanPath(temp);
  if (!IsAbsolutePath(temp)) return false;
  AddBackslash(temp);
  CreateDirectoryA(temp, nullptr);
  return MakeTempName(Variable(VAR_LANGUAGE), temp) != nullptr;
}

void ProcessEntry() { FinishProcess(StartUp()); }

}  // namespace kiln
