#include "startup/process_entry.h"

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include "base/messages.h"
#include "base/path_text.h"
#include "base/system_helpers_win.h"
#include "datablock/locate.h"
#include "format/datablock_format.h"
#include "script/folder_codes_win.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "startup/command_line.h"
#include "startup/launch.h"
#include "startup/run_log.h"
#include "ui/loading_window_win.h"
#include "ui/message_box_win.h"
#include "ui/wizard_win.h"

namespace kiln {

uint32_t StartupFlags;
const char* FatalMessage;

namespace {

constexpr UINT kErrorMode = SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS;
constexpr char kWindowsTempSuffix[] = "\\Temp";

char LogPath[kTextSize];  // "/LOG=": empty without one, else a full path

// comctl32 is not a known DLL, so it is loaded at run time rather than
// imported. By name: the manifest's dependency redirects the name to
// version 6 in WinSxS before any search (a process whose dependency can't
// be met never starts), while a system-directory path would bypass the
// redirection and load version 5.
void InitCommonControlsAtRunTime() {
  using InitFunction = void(WINAPI*)();
  HMODULE comctl = LoadLibraryExA("comctl32.dll", nullptr, 0);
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
    CopyString(temp + windowsLength, kWindowsTempSuffix);
  }
  return PrepareTempDir();
}

// The executable names itself in VAR_EXE_PATH, _DIR and _FILE, finds its
// data block and binds the script image in it. Returns null or the fatal
// message.
const char* LoadDataBlock() {
  char* exePath = Variable(VAR_EXE_PATH);
  GetModuleFileNameA(nullptr, exePath, kTextSize);
  CopyString(Variable(VAR_EXE_DIR), exePath);
  CopyString(Variable(VAR_EXE_FILE), CutLastElement(Variable(VAR_EXE_DIR)));

  LoadingDeadline = GetTickCount() + 1000;
  LocatedBlock located;
  const char* message = LocateDataBlock(exePath, Variable(VAR_TEMP), StartupFlags, &located);
  RuntimeFlags[RF_SILENT] |= int32_t(located.flags & DBF_SILENT);
  if (message) return message;
  if (!ValidateScriptImage(located.image, located.imageSize) ||
      !BindScriptImage(located.image, located.recordBase)) {
    GlobalFree(located.image);
    return kMessageDamaged;
  }
  if (located.flags & DBF_UNINSTALLER) ++IsUninstaller;
  return nullptr;
}

int StartUp() {
  RestrictDllSearch();
  SetLeadByteTest(SystemLeadByteTest);
  ConnectInterface();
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

  RuntimeFlags[RF_EXIT_CODE] = -1;
  CommandLineScan scan =
      ScanCommandLine(Variable(VAR_COMMAND_LINE), Variable(VAR_INSTALL_DIR), LogPath);
  // A full path, so that the uninstaller's copy, started elsewhere, finds
  // the same file.
  if (LogPath[0] != 0) {
    static char fullPath[kTextSize];  // static: no frame passes a page
    DWORD length = GetFullPathNameA(LogPath, kTextSize, fullPath, nullptr);
    if (length != 0 && length < DWORD(kTextSize)) CopyString(LogPath, fullPath);
    OpenRunLog(LogPath);
  }
  StartupFlags = scan.flags;
  // "/S" silences the fatal messages too, even those before any header.
  RuntimeFlags[RF_SILENT] |= static_cast<int32_t>(StartupFlags & DBF_SILENT);

  if (!ChooseTempDir()) return 0;
  DeleteFileA(Variable(VAR_LANGUAGE));  // the probe file

  const char* message = LoadDataBlock();
  if (message) {
    FatalMessage = message;
    return 0;
  }
  if (IsUninstaller) return TakeUninstallerRoad(scan, LogPath);
  return TakeLaunchRoad(scan.installDirGiven);
}

}  // namespace

int TakeLaunchRoad(bool installDirGiven) {
  FatalMessage = nullptr;
  RuntimeFlags[RF_EXIT_CODE] = -1;
  return Launch(installDirGiven);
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
