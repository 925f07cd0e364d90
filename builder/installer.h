// Whole installers and the file helpers of the command line tool.
#ifndef KILN_BUILDER_INSTALLER_H
#define KILN_BUILDER_INSTALLER_H

#include <stdint.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "builder/data_block.h"

namespace kiln::builder {

// A file could not be read or written.
class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The padded stub (input.stub when the description rewrote it) with the
// data block compressed straight behind it and the CRC stored: what
// WriteDataBlock and AttachToStub make, without copying the block.
std::vector<uint8_t> BuildInstaller(const std::vector<uint8_t>& stub, const DataBlockInput& input);

// The whole file; throws IoError.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// Writes `bytes` to a temporary file beside `path` and renames it over
// `path`, so a failed write leaves no partial file behind. `executable`
// adds the execute bits. Throws IoError.
void WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes,
                     bool executable = false);

}  // namespace kiln::builder

#endif
