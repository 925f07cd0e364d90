// The page dialogs the frame creates, by page kind.
#ifndef KILN_UI_PAGES_WIN_H
#define KILN_UI_PAGES_WIN_H

#include <windows.h>
#include <stdint.h>

namespace kiln {

// The procedures of page kinds 0 to 4 (licence, components, directory,
// install files, confirm); the custom page (5) has no dialog of its own.
extern const DLGPROC PageProcTable[5];

INT_PTR CALLBACK LicenceDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ComponentsDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DirectoryDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK InstFilesDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ConfirmDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Loads the rich edit control the licence page shows its text in, from
// the system directory.
void LoadRichEditControl();

// Writes FormatSizeText(sizeKb, prefixRef) into control `controlId` of the
// current page window.
void ShowSize(uint32_t sizeKb, int controlId, int32_t prefixRef);

// Once the wizard has closed: asks an install run still going on the
// worker to stop at its next instruction and waits until it has.
void StopInstallWorker();

}  // namespace kiln

#endif
