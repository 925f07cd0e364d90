// Finding, verifying and loading the data block appended to the executable.
#ifndef KILN_DATABLOCK_LOCATE_H
#define KILN_DATABLOCK_LOCATE_H

#include <windows.h>
#include <stdint.h>

namespace kiln {

extern HANDLE OwnFile;           // the executable, read-shared; INVALID_HANDLE_VALUE
extern HANDLE CacheFile;         // delete-on-close cache of the decoded stream
extern int32_t DataBlockOffset;  // 0 = not found
extern int32_t IsUninstaller;

// Finds the header, checks the CRC, creates the cache file and loads and
// binds the script image. Returns null on success or one of the messages.
const char* LocateDataBlock(uint32_t startupFlags);

bool ReadOwnFile(void* buffer, uint32_t count);
DWORD SeekOwnFile(int32_t offset);
void ShowLoadingProgress(bool destroy);

}  // namespace kiln

#endif
