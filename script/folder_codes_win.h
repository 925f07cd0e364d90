// Folder codes of string expansion, resolved through the shell.
#ifndef KILN_SCRIPT_FOLDER_CODES_WIN_H
#define KILN_SCRIPT_FOLDER_CODES_WIN_H

#include <windows.h>
#include <stdint.h>

namespace kiln {

using FolderPathFunction = HRESULT(WINAPI*)(HWND window, int csidl, HANDLE token, DWORD flags,
                                            LPSTR path);

// SHGetFolderPathA of SHFOLDER, or null when the system has none.
extern FolderPathFunction FolderPathApi;

// Called once at process start, before anything is expanded: looks up
// SHGetFolderPathA and installs the folder-code and frame-handle hooks of
// ExpandString.
void InitStringExpansion();

// The raw text of folder code (b1, b2) in `out` (8192 bytes): the registry
// value for b1 & 0x80, the system or Windows directory for 0x25 or 0x24,
// else the shell folder of the first candidate CSIDL that resolves. Empty
// when nothing resolves.
void ResolveFolderCode(char* out, uint8_t b1, uint8_t b2);

}  // namespace kiln

#endif
