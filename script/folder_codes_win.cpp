// Folder codes: registry values, system directories and shell folders.
// The default text of a registry code, the Quick Launch suffix and the
// path cleaning are the expansion's part (script/expand.cpp).
#include "script/folder_codes_win.h"

#include <shlobj.h>

#include "script/expand.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "base/system_helpers_win.h"
#include "script/frame_state.h"

namespace kiln {

FolderPathFunction FolderPathApi;

namespace {

constexpr int kCsidlCommonAppData = 0x23;
constexpr int kCsidlCommonDocuments = 0x2E;
constexpr WORD kVersion490 = 0x5A04;  // GetVersion's low word on 4.90

HWND FrameWindow() { return static_cast<HWND>(Frame.frameWindow); }

int32_t FrameHandle() { return int32_t(reinterpret_cast<intptr_t>(Frame.frameWindow)); }

// SHFOLDER's function is used on the NT family and 4.90, and for the two
// common folders that older shells do not know.
bool MayUseFolderPathApi(int b2) {
  if (!FolderPathApi) return false;
  DWORD version = GetVersion();
  return !(version & 0x80000000) || LOWORD(version) == kVersion490 || b2 == kCsidlCommonAppData ||
         b2 == kCsidlCommonDocuments;
}

bool ShellFolder(char* out, int csidl, bool useApi) {
  if (useApi && FolderPathApi(FrameWindow(), csidl, nullptr, 0, out) == S_OK) return true;
  LPITEMIDLIST items = nullptr;
  if (SHGetSpecialFolderLocation(FrameWindow(), csidl, &items) == S_OK) {
    BOOL found = SHGetPathFromIDListA(items, out);
    CoTaskMemFree(items);
    if (found) return true;
  }
  *out = 0;
  return false;
}

void DirectoryFromSystem(char* out, UINT(WINAPI* query)(LPSTR, UINT)) {
  UINT length = query(out, kTextSize);
  if (length == 0 || length >= UINT(kTextSize)) *out = 0;
}

// The raw text of folder code (b1, b2) in `out` (8192 bytes): the registry
// value for b1 & 0x80, the system or Windows directory for 0x25 or 0x24,
// else the shell folder of the first candidate CSIDL that resolves. Empty
// when nothing resolves.
void ResolveFolderCode(char* out, uint8_t b1, uint8_t b2) {
  *out = 0;
  if (b1 & FOLDER_REGISTRY_BIT) {
    ReadRegistryString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                       StringAt(b1 & 0x3F), out, b1 & FOLDER_REGISTRY_64_BIT);
    return;
  }
  if (b1 == FOLDER_SYSTEM_DIR) return DirectoryFromSystem(out, GetSystemDirectoryA);
  if (b1 == FOLDER_WINDOWS_DIR) return DirectoryFromSystem(out, GetWindowsDirectoryA);

  // Tried from the back: the all-users folder first when that context is
  // chosen, each with CSIDL_FLAG_CREATE before without.
  int allUsersCsidl = int8_t(b2);
  const int candidates[] = {b1, b1 | CSIDL_FLAG_CREATE, allUsersCsidl,
                            allUsersCsidl | CSIDL_FLAG_CREATE};
  int tries = RuntimeFlags[RF_ALL_USERS] ? 4 : 2;
  bool useApi = MayUseFolderPathApi(allUsersCsidl);
  for (int i = tries - 1; i >= 0; --i) {
    if (ShellFolder(out, candidates[i], useApi)) return;
  }
}

}  // namespace

void InitStringExpansion() {
  FolderPathApi = ResolveApiAs<FolderPathFunction>(API_SH_GET_FOLDER_PATH);
  FolderCodeHook = ResolveFolderCode;
  FrameHandleHook = FrameHandle;
}

}  // namespace kiln
