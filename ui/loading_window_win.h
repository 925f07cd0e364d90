// The loading window: the modeless dialog shown while the executable is
// verified or its stream decoded, once LoadingDeadline has passed.
#ifndef KILN_UI_LOADING_WINDOW_WIN_H
#define KILN_UI_LOADING_WINDOW_WIN_H

#include <windows.h>

#include "datablock/datablock_io.h"

namespace kiln {

extern HWND LoadingWindow;
// A GetTickCount value; start-up sets it before the data block is searched.
extern DWORD LoadingDeadline;

// destroy: closes the window. Otherwise keeps an open window responsive,
// opens it once the deadline has passed, or, while the wizard exists,
// appends the percentage to the detail log during a file extraction.
void ShowLoadingProgress(bool destroy);
INT_PTR CALLBACK LoadingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// ProgressDone as a percentage of ProgressTotal, at most 100.
int ProgressPercent();

// What the data-block reader's progress events do (datablock/locate.h's
// ProgressHook): a check or a decoding step of a bound image in a run
// that is not silent keeps the window going, a decoding restarts the
// deadline, the end of the work closes the window.
void OnDataBlockProgress(ProgressEvent event);

}  // namespace kiln

#endif
