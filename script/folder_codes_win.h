// Folder codes of string expansion, resolved through the shell.
#ifndef KILN_SCRIPT_FOLDER_CODES_WIN_H
#define KILN_SCRIPT_FOLDER_CODES_WIN_H

#include <windows.h>

namespace kiln {

using FolderPathFunction = HRESULT(WINAPI*)(HWND window, int csidl, HANDLE token, DWORD flags,
                                            LPSTR path);

// SHGetFolderPathA of SHFOLDER, or null when the system has none.
extern FolderPathFunction FolderPathApi;

// Called once at process start, before anything is expanded: looks up
// SHGetFolderPathA and installs the folder-code and frame-handle hooks of
// ExpandString.
void InitStringExpansion();

}  // namespace kiln

#endif
