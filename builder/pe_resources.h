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

}  // namespace kiln::builder

#endif
