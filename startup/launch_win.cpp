// The launch sequence: the user's language, the installation directory,
// the initialisation callback and the installation itself, in the wizard
// or, silently, on this thread.
#include "startup/launch.h"

#include <windows.h>

#include "base/path_text.h"
#include "base/system_helpers_win.h"
#include "resources/resource_ids.h"
#include "script/code_runner.h"
#include "script/expand.h"
#include "script/frame_state.h"
#include "script/install_dir.h"
#include "script/ops_files_rules.h"
#include "script/plugins.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "script/sections.h"
#include "script/select_language.h"
#include "startup/launch_dir.h"
#include "startup/run_log.h"
#include "ui/background_win.h"
#include "ui/frame_win.h"
#include "ui/pages_win.h"
#include "ui/wizard_win.h"

namespace kiln {

namespace {

// The header's top colour when the script wants no background window.
constexpr uint32_t kNoBackground = 0xFFFFFFFF;

// Registry values and other scratch text of the launch.
char LaunchScratch[kTextSize];

// The user's interface language into VAR_LANGUAGE: the 16-bit id in
// decimal, or "0x" and the hexadecimal locale from the registry where the
// system has no GetUserDefaultUILanguage (0x alone when that is missing).
void ReadUserLanguage() {
  using UiLanguageFunction = LANGID(WINAPI*)();
  char* language = Variable(VAR_LANGUAGE);
  auto uiLanguage = ResolveApiAs<UiLanguageFunction>(API_GET_USER_DEFAULT_UI_LANGUAGE);
  if (uiLanguage) {
    FormatInt(language, uiLanguage());
    return;
  }
  ReadRegistryString(HKEY_CURRENT_USER, "Control Panel\\Desktop\\ResourceLocale", nullptr,
                     LaunchScratch, 0);
  if (LaunchScratch[0] == 0) {
    ReadRegistryString(HKEY_USERS, ".DEFAULT\\Control Panel\\International", "Locale",
                       LaunchScratch, 0);
  }
  CopyString(language, "0x");
  // lstrcpynA stops at the end of the variable's 8192 bytes.
  lstrcpynA(language + 2, LaunchScratch, kTextSize - 2);
}

// The run log's line for a refused "/D=": the folder given, why it was
// refused, and the folder used instead.
void LogRefusedInstallDir(const char* given, InstallDirFault fault) {
  static const char* const kReasons[] = {
      "empty",
      "not a full path",
      "only a root",
      "a part of it is a file",
      "its drive or share does not exist",
  };
  static char line[kTextSize];
  CopyString(line, "/D=");
  AppendText(line, given);
  AppendText(line, " refused (");
  AppendText(line, kReasons[given[0] == 0 ? 0 : fault]);
  AppendText(line, "); the installation folder is ");
  AppendText(line, Variable(VAR_INSTALL_DIR));
  WriteRunLog(line);
}

// VAR_INSTALL_DIR from "/D=" or " _?=" when valid, else from the registry
// value the script names, else the script's default.
void SettleInstallDir(bool installDirGiven) {
  char* installDir = Variable(VAR_INSTALL_DIR);
  const InstallDirFault fault = FindInstallDirFault(installDir);
  if (fault == INSTALL_DIR_VALID) return;
  static char given[kTextSize];
  CopyString(given, installDir);
  const ScriptHeader& header = *LoadedHeader;
  if (header.installDirRegKey != 0) {
    // The key and value names are raw texts, not expanded.
    ReadRegistryString(PredefinedKey(header.installDirRegRoot), StringAt(header.installDirRegKey),
                       StringAt(header.installDirRegValue), LaunchScratch, 0);
    if (LaunchScratch[0] != 0) {
      InstallDirFromRegistryValue(LaunchScratch, IsDirectoryPath);
      CopyString(installDir, LaunchScratch);
    }
  }
  if (!IsValidInstallDir(installDir)) ExpandString(installDir, header.defaultInstallDir);
  if (installDirGiven) LogRefusedInstallDir(given, fault);
}

// The silent road: the installation on this thread, then the success or
// failure callback. A failure after the script's quit request skips the
// failure callback.
int RunSilentInstall() {
  if (InstallRun(nullptr) == 0) {
    RunCallback(CB_SUCCESS);
    return 0;
  }
  if (Frame.quitCounter == 0) RunCallback(CB_FAILURE);
  return kExitFailed;
}

// The wizard: the frame's dialog runs until it ends; an install run it
// left going is stopped before anything else happens.
int RunWizard() {
  if (BackgroundWindow) ShowWindow(static_cast<HWND>(BackgroundWindow), SW_SHOW);
  LoadRichEditControl();
  const WORD frameId = WORD(DialogOffset + kFrameDialogId);
  int result =
      int(DialogBoxParamA(ModuleInstance, MAKEINTRESOURCEA(frameId), nullptr, FrameDialogProc, 0));
  StopInstallWorker();
  RunCallback(CB_GUI_END);
  NotifyPlugins(1);
  return result;
}

}  // namespace

int Launch(bool installDirGiven) {
  ReadUserLanguage();
  SelectLanguage();
  RuntimeFlags[RF_AUTO_CLOSE] = int32_t(HeaderFlags & HF_AUTO_CLOSE);
  RuntimeFlags[RF_VERSION_WORD] = kVersionWordValue;
  SettleInstallDir(installDirGiven);
  MainIcon = LoadImageA(ModuleInstance, MAKEINTRESOURCEA(kMainIconId), IMAGE_ICON, 0, 0,
                        LR_SHARED | LR_DEFAULTSIZE);
  if (LoadedHeader->backgroundTopColor != kNoBackground) {
    // Without its class nothing of the script runs.
    if (!RegisterBackgroundClass()) return 0;
    BackgroundWindow = CreateBackgroundWindow();
  }
  if (RunCallback(CB_INIT) != 0) return kExitFailed;
  // The initialisation code may have written VAR_LANGUAGE.
  SelectLanguage();
  return RuntimeFlags[RF_SILENT] != 0 ? RunSilentInstall() : RunWizard();
}

}  // namespace kiln
