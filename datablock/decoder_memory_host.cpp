// The decoder's memory natively: malloc, so the sanitizers see it.
#include <stdlib.h>

#include "datablock/stream_decoder.h"

namespace kiln {

void* AllocateDecoderMemory(size_t size) { return malloc(size); }

void ReleaseDecoderMemory(void* block) { free(block); }

}  // namespace kiln
