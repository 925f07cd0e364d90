// The decoder's memory on Windows: the process heap, through GlobalAlloc
// (already imported for the script image).
#include <windows.h>

#include "datablock/stream_decoder.h"

namespace kiln {

void* AllocateDecoderMemory(size_t size) { return GlobalAlloc(GMEM_FIXED, size); }

void ReleaseDecoderMemory(void* block) {
  if (block) GlobalFree(block);
}

}  // namespace kiln
