// A readable report on an installer or a bare data block.
#ifndef KILN_BUILDER_INSPECT_H
#define KILN_BUILDER_INSPECT_H

#include <stdint.h>

#include <ostream>
#include <vector>

namespace kiln::builder {

// Finds the data-block header (at a multiple of 512, or at 0 for a bare
// block), checks its sizes and CRC, decodes the stream with liblzma and
// lists the records, the script header, its block table and the language
// tables. A bare block's CRC covers the block alone. Returns true when
// everything checked is sound; every problem is reported on `out`.
bool Inspect(const std::vector<uint8_t>& file, std::ostream& out);

}  // namespace kiln::builder

#endif
