// The section and install-type instructions, for the dispatcher's table
// (script/dispatch.cpp).
#ifndef KILN_SCRIPT_OPS_SECTIONS_H
#define KILN_SCRIPT_OPS_SECTIONS_H

#include <stdint.h>

#include "script/operation.h"

namespace kiln {

// OP_SECTION_SET (63): read or write field p2 of section p0.
KILN_OPERATION int32_t OpSectionSet(Operation& op);
// OP_INSTALL_TYPE (64): read or write the name or the selection of install
// type p0.
KILN_OPERATION int32_t OpInstallType(Operation& op);

}  // namespace kiln

#endif
