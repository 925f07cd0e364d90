// Whole installers and the file helpers of the command line tool.
#ifndef KILN_BUILDER_INSTALLER_H
#define KILN_BUILDER_INSTALLER_H

#include <stdint.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "builder/data_block.h"
#include "builder/io_error.h"
#include "builder/signing.h"

namespace kiln::builder {

// The padded stub (input.stub when the description rewrote it) with the
// data block compressed straight behind it and the CRC stored: what
// WriteDataBlock and AttachToStub make, without copying the block.
std::vector<uint8_t> BuildInstaller(const std::vector<uint8_t>& stub, const DataBlockInput& input);

// What BuildInstaller makes (or, for an empty `stub`, the data block alone
// with its standalone CRC), written to `path` as it is compressed: file
// records are read as the compressor needs them and the stream goes
// straight to the file, so memory stays bounded whatever the payload.
// Written beside `path` and renamed over it, so a failure leaves no
// partial file behind; `executable` adds the execute bits. A `sign`
// signs the complete file before it takes `path`'s place. Throws IoError
// for files, and what building or signing throws otherwise.
void WriteInstallerFile(const std::string& path, const std::vector<uint8_t>& stub,
                        const DataBlockInput& input, bool executable, const FileSigner& sign = {});

// The whole file; throws IoError.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// Writes `bytes` to a temporary file beside `path` and renames it over
// `path`, so a failed write leaves no partial file behind. `executable`
// adds the execute bits. Throws IoError.
void WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes,
                     bool executable = false);

}  // namespace kiln::builder

#endif
