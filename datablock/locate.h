// Finding, verifying and loading the data block appended to the executable,
// and the Win32 side of reading it: the executable and cache files behind
// DataBlockIo, and the loading window shown while either takes long.
#ifndef KILN_DATABLOCK_LOCATE_H
#define KILN_DATABLOCK_LOCATE_H

#include <windows.h>
#include <stdint.h>

#include "datablock/record_reader.h"

namespace kiln {

extern HANDLE OwnFile;           // the executable, read-shared; INVALID_HANDLE_VALUE
extern HANDLE CacheFile;         // delete-on-close cache of the decoded stream
extern int32_t DataBlockOffset;  // 0 = not found
extern int32_t IsUninstaller;

// Finds the header, checks the CRC, creates the cache file and loads and
// binds the script image. Returns null on success or one of the messages.
const char* LocateDataBlock(uint32_t startupFlags);

// Reads from OwnFile at its position; true only when exactly `count` came.
bool ReadOwnFile(void* buffer, uint32_t count);
// Moves OwnFile to `offset` from its start; returns the new position.
DWORD SeekOwnFile(int32_t offset);

// Makes BlockIo work on OwnFile and CacheFile; record destinations are
// file handles. LocateDataBlock installs it before it reads anything.
void UseWin32DataBlockIo();

// The loading window: the modeless dialog 111, shown once LoadingDeadline
// (a GetTickCount value) has passed.
extern HWND LoadingWindow;
extern DWORD LoadingDeadline;
// destroy: closes the window. Otherwise keeps an open window responsive,
// opens it once the deadline has passed, or, while the wizard exists,
// appends the percentage to the detail log during a file extraction.
void ShowLoadingProgress(bool destroy);
INT_PTR CALLBACK LoadingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// ProgressDone as a percentage of ProgressTotal, at most 100.
int ProgressPercent();

}  // namespace kiln

#endif
