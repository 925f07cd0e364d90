#include <windows.h>

#include "script/expand.h"
#include "script/install_dir.h"
#include "script/mark_for_rename.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "startup/command_line.h"
#include "base/messages.h"
#include "base/path_text.h"
#include "startup/process_entry.h"
#include "startup/run_log.h"
#include "base/system_helpers_win.h"

namespace kiln {

namespace {

// The folder the copy runs from, in the temporary directory: "~kvu.tmp",
// or "~kvu1.tmp" to "~kvu9.tmp" while the name is taken by something that
// is not a folder.
constexpr int kCopyDirectoryNames = 10;
constexpr int kCopyLetters = 26;
constexpr int kDirArgumentLength = 4;  // " _?="

char CopyPath[kTextSize];

// Writes copy folder name `index` at `end`.
void NameCopyDirectory(char* end, int room, int index) {
  char numbered[] = "~kvu0.tmp";
  numbered[4] = char('0' + index);
  lstrcpynA(end, index == 0 ? "~kvu.tmp" : numbered, room);
}

// The copy's own start: its installation directory follows the last
// " _?=", which comes off the command line.
int LaunchRelaunchedCopy(char* argument) {
  *argument = 0;
  const char* dir = argument + kDirArgumentLength;
  if (!IsValidInstallDir(dir)) return 0;
  CopyString(Variable(VAR_INSTALL_DIR), dir);
  CopyString(Variable(VAR_OUTPUT_DIR), dir);
  return TakeLaunchRoad(true);
}

// Tries the copy names for the letters A to Z until one copy starts; the
// stale copies of every name are deleted on the way.
void StartFirstCopy() {
  char* letter = Variable(1);
  letter[0] = 'A';
  letter[1] = 0;
  for (int i = 0; i < kCopyLetters; ++i, ++letter[0]) {
    ExpandString(CopyPath, LoadedHeader->uninstallerCopyName);
    DeleteFileA(CopyPath);
    if (FatalMessage == nullptr) continue;  // a copy is already running
    if (!CopyFileA(Variable(VAR_EXE_PATH), CopyPath, TRUE)) continue;
    MarkForRename(CopyPath, nullptr);  // the copy goes at the next reboot
    ExpandString(CopyPath, LoadedHeader->uninstallerCopyCommand);
    HANDLE process = StartProcess(CopyPath);
    if (process) {
      WriteRunLog("Started a copy to uninstall from; it logs on its own");
      CloseHandle(process);
      FatalMessage = nullptr;
    }
  }
}

}  // namespace

int TakeUninstallerRoad(const CommandLineScan& scan, const char* fullLogPath) {
  FatalMessage = kMessageStartupError;
  char* argument = FindUninstallerDirArgument(Variable(VAR_COMMAND_LINE));
  if (argument) return LaunchRelaunchedCopy(argument);

  char* temp = Variable(VAR_TEMP);
  const int length = TextLength(temp);
  // Started from inside a copy folder without " _?=": a copy run by hand.
  for (int i = 0; i < kCopyDirectoryNames; ++i) {
    NameCopyDirectory(temp + length, kTextSize - length, i);
    if (lstrcmpiA(temp, Variable(VAR_EXE_DIR)) == 0) return 0;
  }
  for (int i = 0; i < kCopyDirectoryNames; ++i) {
    NameCopyDirectory(temp + length, kTextSize - length, i);
    CreateDirectoryA(temp, nullptr);
    if (IsDirectoryPath(temp)) break;
  }
  SetCurrentDirectoryA(temp);

  if (Variable(VAR_INSTALL_DIR)[0] == 0) {
    CopyString(Variable(VAR_INSTALL_DIR), Variable(VAR_EXE_DIR));
  }
  if (!ReplaceLogArgument(scan.argumentsStart, scan.logArgument, scan.logArgumentEnd, fullLogPath,
                          Variable(0), kTextSize)) {
    return 0;  // the copy's command line would not fit
  }
  StartFirstCopy();
  MarkForRename(temp, nullptr);  // and its folder with it
  return 0;
}

}  // namespace kiln
