// The installer's own identity in the stub's resources: the manifest
// (identity, execution level, supported Windows versions, long paths, DPI
// awareness) and the version block (product, company, version,
// description), in place of the stub's own (ReplaceResource).
#ifndef KILN_BUILDER_STUB_IDENTITY_H
#define KILN_BUILDER_STUB_IDENTITY_H

#include <stdint.h>

#include <string>
#include <vector>

namespace kiln::builder {

struct StubIdentity {
  std::string name;       // the product, UTF-8
  std::string version;    // as written; its numbers make the 4-part version
  std::string publisher;  // UTF-8; may be empty
  bool administrator;     // requireAdministrator, else asInvoker
};

// "2.5.1" -> {2, 5, 1, 0}: the dot-separated numbers up to the first part
// that is more than a number ("1.0-beta.3" -> {1, 0, 0, 0}), 0 for the
// rest, each at most 65535.
std::vector<uint16_t> VersionNumbers(const std::string& version);

// The manifest text for a stub of machine `machine` (0x14C or 0x8664).
std::string ManifestXml(const StubIdentity& identity, uint16_t machine);

// The VS_VERSIONINFO resource: fixed file info and US English / Unicode
// strings (CompanyName, FileDescription, FileVersion, ProductName,
// ProductVersion).
std::vector<uint8_t> VersionBlock(const StubIdentity& identity);

// Writes both in place of the stub's. Throws PeFormatError when the stub
// cannot take them.
void ApplyIdentity(std::vector<uint8_t>& stub, const StubIdentity& identity);

// The images of the .ico file `ico` written over the stub's icon group 103:
// for each size the stub's group holds (48, 32 and 16 pixels), the .ico's
// image of that size (uncompressed or PNG) in place of the stub's. Throws
// PeFormatError when the .ico is malformed or lacks a size.
void ApplyIcon(std::vector<uint8_t>& stub, const std::vector<uint8_t>& ico);

}  // namespace kiln::builder

#endif
