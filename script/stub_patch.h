// The patches an installer applies to its own stub when it writes its
// uninstaller:
//
//   patch record: entries back to back
//     +0 u32 length L, little-endian; a zero low byte ends the list
//     +4 u32 offset O in the stub, little-endian
//     +8 L bytes, copied to stub offset O
//
// The record sits in a zero-filled buffer, so the end of the buffer ends
// the list as well.
#ifndef KILN_SCRIPT_STUB_PATCH_H
#define KILN_SCRIPT_STUB_PATCH_H

#include <stdint.h>

namespace kiln {

// Applies the entries of `record` (recordSize bytes) to `stub` (stubSize
// bytes) in order, so that a later entry overwrites an earlier one. False
// when an entry's header or bytes run past the record, or its bytes past
// the stub; the entries before it have been applied by then.
bool ApplyStubPatches(const uint8_t* record, uint32_t recordSize, uint8_t* stub, uint32_t stubSize);

}  // namespace kiln

#endif
