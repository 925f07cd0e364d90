// The directory page: an edit box kept in step with one variable, the
// shell's folder browser, the space the selection needs and the space
// free where it would go, and Next only while the folder will do.
#include <windows.h>
#include <shlobj.h>

#include "base/path_text.h"
#include "base/system_helpers_win.h"
#include "script/code_runner.h"
#include "script/expand.h"
#include "script/frame_state.h"
#include "script/install_dir.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "script/sections.h"
#include "ui/directory_rules.h"
#include "ui/frame_win.h"
#include "ui/pages_win.h"
#include "ui/size_text.h"

namespace kiln {

namespace {

constexpr int kEditId = 1019;
constexpr int kBrowseId = 1001;
constexpr int kFreeSpaceId = 1024;
constexpr int kRequiredSpaceId = 1023;
constexpr DWORD kAutoCompleteFileSystem = 0x1;  // SHACF_FILESYSTEM

// Raised by a successful browse and cleared by the refresh it causes,
// which then leaves the default button alone.
int32_t DirBrowsed;

// The edited variable; a page whose variable index is out of range edits a
// buffer of its own rather than memory beside the variables.
char* EditedVariable(const PageRecord& record) {
  static char unbound[kTextSize];
  const uint32_t index = uint32_t(record.params[3]);
  return index < uint32_t(VAR_COUNT) ? Variables[index] : unbound;
}

HWND PageWindow() { return static_cast<HWND>(Frame.pageWindow); }

void ReadEditBox(char* variable) {
  SendDlgItemMessageA(PageWindow(), kEditId, WM_GETTEXT, kTextSize, LPARAM(variable));
}

bool BytesAvailable(const char* path, uint64_t* bytes) {
  using Query = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  ULARGE_INTEGER available, total, free;
  const Query query = ResolveApiAs<Query>(API_GET_DISK_FREE_SPACE_EX);
  if (!query(path, &available, &total, &free)) return false;
  *bytes = available.QuadPart;
  return true;
}

bool RootKilobytes(const char* root, uint32_t* kb) {
  DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
  if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
    return false;
  *kb = uint32_t(MulDiv(int(sectorsPerCluster * bytesPerSector), int(freeClusters), 1024));
  return true;
}

void Refresh() {
  char* variable = EditedVariable(*Frame.currentRecord);
  ReadEditBox(variable);
  const bool valid = IsValidInstallDir(variable) != 0;
  const DiskSpaceQueries queries = {
      ResolveApi(API_GET_DISK_FREE_SPACE_EX) ? BytesAvailable : nullptr, RootKilobytes};
  uint32_t freeKb = 0;
  const bool spaceKnown = FreeSpaceKb(variable, queries, &freeKb);
  const uint32_t requiredKb = uint32_t(SumSelected(kSectionFieldSizeKb));
  int32_t error = CheckDirectory(valid, spaceKnown, freeKb, requiredKb);
  if (HaveSizeTexts()) {
    ShowSize(requiredKb, kRequiredSpaceId, -kRequiredSpaceLabel - 1);
    if (spaceKnown)
      ShowSize(freeKb, kFreeSpaceId, -kFreeSpaceLabel - 1);
    else
      SetDlgItemTextA(PageWindow(), kFreeSpaceId, "");
  }
  RuntimeFlags[RF_INSTALL_DIR_ERROR] = error;
  if (error == 0) error = RunCallback(CB_VERIFY_DIR);
  if (Frame.currentRecord->flags & PF_NO_DIR_CHECK) error = 0;
  EnableNextButton(error == 0);
  if (error == 0 && DirBrowsed == 0) RestoreDefaultButton();
  DirBrowsed = 0;
}

void OnInitDirectory(HWND page, const PageRecord& record) {
  char* variable = EditedVariable(record);
  // A bare drive ("X:") becomes its root.
  if (IsAbsolutePath(variable) && SkipRoot(variable) == nullptr) AddBackslash(variable);
  Frame.pageWindow = page;
  HWND edit = GetDlgItem(page, kEditId);
  SetWindowTextA(edit, variable);  // its EN_CHANGE refreshes already
  SetItemTextRef(page, 1, record.params[1]);
  SetItemTextRef(page, 20, record.params[0]);
  FocusControl(edit);
  using AutoComplete = HRESULT(WINAPI*)(HWND, DWORD);
  if (const AutoComplete complete = ResolveApiAs<AutoComplete>(API_SH_AUTO_COMPLETE))
    complete(edit, kAutoCompleteFileSystem);
}

int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM lParam, LPARAM data) {
  char* variable = reinterpret_cast<char*>(data);
  if (message == BFFM_INITIALIZED) {
    ReadEditBox(variable);
    SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(variable));
  } else if (message == BFFM_SELCHANGED) {
    // The candidate goes into the variable, where the callback reads it.
    const bool ok = SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), variable) &&
                    RunCallback(CB_VERIFY_DIR) == 0;
    SendMessageA(browser, BFFM_ENABLEOK, 0, ok);
  }
  return 0;
}

void OnBrowse(HWND page, const PageRecord& record) {
  char* variable = EditedVariable(record);
  static char displayName[MAX_PATH];
  static char title[kTextSize];
  BROWSEINFOA info = {};
  info.hwndOwner = page;
  info.pszDisplayName = displayName;
  info.lpszTitle = ExpandString(title, record.params[2]);
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(variable);
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&info);
  // The variable is set from the item handed back, not left to the last
  // selection the callback saw: the browser can report selections (items
  // without a file-system path among them) after the one it returns. An item
  // without a path (a click reaching OK while it was disabled) chooses
  // nothing; the refresh puts the edit box's text back.
  const bool isFolder = chosen != nullptr && SHGetPathFromIDListA(chosen, variable);
  if (chosen != nullptr) CoTaskMemFree(chosen);
  if (!isFolder) {
    Refresh();
    return;
  }
  static char suffix[kTextSize];
  const bool addsSuffix =
      LoadedHeader->installDirSuffix != 0 && record.params[3] == VAR_INSTALL_DIR;
  if (addsSuffix) ExpandString(suffix, LoadedHeader->installDirSuffix);
  AddInstallSuffix(variable, addsSuffix ? suffix : "",
                   addsSuffix && lstrcmpiA(suffix, displayName) == 0);
  ++DirBrowsed;
  SetDlgItemTextA(page, kEditId, variable);  // its EN_CHANGE refreshes
}

void OnLeaving() {
  char* variable = EditedVariable(*Frame.currentRecord);
  ReadEditBox(variable);
  CleanPath(variable);
}

}  // namespace

INT_PTR CALLBACK DirectoryDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDirectory(page, *reinterpret_cast<PageRecord*>(lParam));
      break;
    case WM_WIZ_PAGE_LEAVING:
      OnLeaving();
      break;
    case WM_COMMAND:
      if (LOWORD(wParam) == kEditId && HIWORD(wParam) == EN_CHANGE) Refresh();
      if (LOWORD(wParam) == kBrowseId) OnBrowse(page, *Frame.currentRecord);
      break;
    case WM_WIZ_REFRESH:
    case WM_WIZ_PAGE_SHOWN:
      Refresh();
      break;
  }
  return DialogColors(message, wParam, lParam);
}

}  // namespace kiln
