// The two records an installer carries for writing its uninstaller: a list
// of patches to its own stub, and the uninstaller's data block.
//
//   patch record: entries back to back, ended by a zero length
//     +0 u32 length L (never a multiple of 256: its low byte ends the list)
//     +4 u32 offset O in the stub
//     +8 L bytes
//   uninstaller file: the padded stub with the patches applied, then the
//   uninstaller record, whose CRC covers that stub too.
#ifndef KILN_BUILDER_UNINSTALLER_H
#define KILN_BUILDER_UNINSTALLER_H

#include <stdint.h>

#include <vector>

#include "builder/data_block.h"

namespace kiln::builder {

struct StubPatch {
  uint32_t offset;
  std::vector<uint8_t> bytes;
};

// The patch record. Patches whose length is a multiple of 256 are split in
// two entries. Throws std::invalid_argument for an empty patch.
std::vector<uint8_t> PatchRecord(const std::vector<StubPatch>& patches);

// `stub` padded to a multiple of 512 as AttachToStub does (the bytes
// before the installer's data block), with its PE checksum and security
// directory entry zero and the patches applied. Throws
// std::invalid_argument for an empty stub or a patch past its end.
std::vector<uint8_t> PatchedStub(const std::vector<uint8_t>& stub,
                                 const std::vector<StubPatch>& patches);

// The uninstaller record: the uninstaller's data block with its CRC (unless
// DBF_NO_CRC) computed over PatchedStub(stub, patches) followed by the
// block, as the written uninstaller file will hold them.
std::vector<uint8_t> UninstallerRecord(const std::vector<uint8_t>& stub,
                                       const std::vector<StubPatch>& patches,
                                       const DataBlockInput& uninstaller);

}  // namespace kiln::builder

#endif
