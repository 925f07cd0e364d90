// The dialog templates a stub executable holds, read from its resource
// section, so that the builder can check page dialog ids before an
// installer shows a page it has no template for.
#ifndef KILN_BUILDER_PE_RESOURCES_H
#define KILN_BUILDER_PE_RESOURCES_H

#include <stdint.h>

#include <set>
#include <stdexcept>
#include <vector>

namespace kiln::builder {

// The executable is not a PE file the reader understands.
class PeFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The numeric ids of the executable's dialog resources (type 5); named
// ones are left out. Throws PeFormatError.
std::set<uint16_t> DialogIds(const std::vector<uint8_t>& executable);

// The bytes of resource (`type`, `id`), its first language. Throws
// PeFormatError when there is none.
std::vector<uint8_t> ResourceBytes(const std::vector<uint8_t>& executable, uint16_t type,
                                   uint16_t id);

// Makes `data` the contents of resource (`type`, `id`): over the old bytes
// when it fits in them (what is left is zeroed), else in a section the
// builder appends to the image for resources that outgrew their place
// (".krsrc", readable data, extended for each further one), the old bytes
// zeroed. Throws PeFormatError, the executable unchanged, when there is no
// such resource or the image cannot take another section.
void ReplaceResource(std::vector<uint8_t>& executable, uint16_t type, uint16_t id,
                     const std::vector<uint8_t>& data);

// The executable's machine field: 0x14C for i686, 0x8664 for x86_64.
uint16_t MachineOf(const std::vector<uint8_t>& executable);

}  // namespace kiln::builder

#endif
