// Finding, verifying and loading the data block appended to the executable,
// and the Win32 side of reading it: the executable and cache files behind
// DataBlockIo. Binding the script image it returns is start-up's part.
#ifndef KILN_DATABLOCK_LOCATE_H
#define KILN_DATABLOCK_LOCATE_H

#include <windows.h>
#include <stdint.h>

#include "datablock/datablock_io.h"
#include "datablock/record_reader.h"

namespace kiln {

extern HANDLE OwnFile;           // the executable, read-shared; null while not open
extern HANDLE CacheFile;         // delete-on-close cache of the decoded stream, or null
extern int32_t DataBlockOffset;  // 0 = not found
extern int32_t IsUninstaller;

// What LocateDataBlock found.
struct LocatedBlock {
  // The startup flags ORed with the header's (DBF_*) whenever a header
  // was found, even in a block that then proved damaged; 0 when none was.
  uint32_t flags;
  // The script image record, in a GlobalAlloc block that the caller owns
  // (binds or frees), and its size; null unless the result is a success.
  uint8_t* image;
  uint32_t imageSize;
  // Stream position of the first record after the image.
  int32_t recordBase;
};

// Opens `exePath`, finds the header, checks the CRC, creates the cache file
// in `tempDir` and reads the script image record. Returns null on success
// or one of the messages of base/messages.h; `located` is filled as far as
// the search got.
const char* LocateDataBlock(const char* exePath, const char* tempDir, uint32_t startupFlags,
                            LocatedBlock* located);

// Reads from OwnFile at its position; true only when exactly `count` came.
bool ReadOwnFile(void* buffer, uint32_t count);
// Moves OwnFile to `offset` from its start; returns the new position.
DWORD SeekOwnFile(int32_t offset);

// Makes BlockIo work on OwnFile and CacheFile; record destinations are
// file handles. LocateDataBlock installs it before it reads anything.
void UseWin32DataBlockIo();

// Where the Win32 BlockIo reports its progress events: the loading window
// fills it in at start; while it is null progress shows nothing.
using ProgressFunction = void (*)(ProgressEvent event);
extern ProgressFunction ProgressHook;

}  // namespace kiln

#endif
