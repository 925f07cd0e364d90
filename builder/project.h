// Reading an installer description (TOML) into a data block's input.
#ifndef KILN_BUILDER_PROJECT_H
#define KILN_BUILDER_PROJECT_H

#include <stdexcept>
#include <string>
#include <vector>

#include "builder/data_block.h"
#include "builder/signing.h"

namespace kiln::builder {

// The description is wrong; the message names the file, the line and the
// field, as "FILE:LINE: field: problem".
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the TOML file at `path` (files it names are relative to its
// directory) and returns the flags, the script image and the records.
// An uninstaller record is made for the stub the installer will run on,
// since its CRC covers that stub: a description with one needs `stub`.
// With `signUninstaller`, a [product]'s uninstaller is built whole here,
// signed, and installed as a file rather than written by the installer.
// Throws InputError for a bad description, IoError when a file cannot be
// read and SigningError when the uninstaller cannot be signed.
DataBlockInput LoadProject(const std::string& path, const std::vector<uint8_t>* stub = nullptr,
                           const FileSigner& signUninstaller = {});

}  // namespace kiln::builder

#endif
