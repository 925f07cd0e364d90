// Section and install-type instructions. Both set the failed flag, and
// change nothing, for an index out of range; OP_SECTION_SET also for a
// field selector that names none of the six fields.
#include "script/ops_sections.h"

#include "format/script_image.h"
#include "script/expand.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "script/sections.h"
#include "base/path_text.h"

namespace kiln {

// OP_SECTION_SET: p2 = 0 variable p1 = the name of section p0; p2 1..5
// variable p1 = field p2 in decimal; p2 -1 the name = text p4 (nameRef =
// raw p1); p2 -6..-2 field -p2-1 = integer p1. After a set, raw p3
// non-zero passes a group start's selection to its members.
int32_t OpSectionSet(Operation& op) {
  const uint32_t i = uint32_t(op.Int(0));
  SectionRecord* section = SectionAt(i);
  const int32_t k = op.Raw(2);
  // Selectors beyond the six fields would reach into the name buffer.
  if (!section || k >= kSectionFieldCount || k < -kSectionFieldCount) {
    op.failed = 1;
    return 0;
  }
  if (k == 0) {
    char* out = OutputVariable(op, 1);
    if (out) CopyString(out, section->name);
  } else if (k > 0) {
    char* out = OutputVariable(op, 1);
    if (out) FormatInt(out, SectionField(section, k));
  } else {
    const int f = -k - 1;
    if (f == 0) {
      ExpandString(section->name, op.Raw(4));
      section->flags |= SF_NAME_CHANGED;
      section->nameRef = op.Raw(1);
    } else {
      SetSectionField(section, f, op.Int(1));
    }
    if (op.Raw(3) != 0) PropagateGroupSelection(i);
  }
  return 0;
}

// OP_INSTALL_TYPE: with raw p3 (the selection): raw p2 applies type p0,
// else variable p1 = the install type the selection matches (32 for
// none). Without p3 (the name): raw p2 makes raw p1 the name of type p0
// (0 removes the type), else variable p1 = that name.
int32_t OpInstallType(Operation& op) {
  const int32_t t = op.Int(0);
  // The custom type 32 has no entry of its own to address.
  if (uint32_t(t) >= uint32_t(kCustomInstallType) || !LoadedHeader) {
    op.failed = 1;
    return 0;
  }
  const bool set = op.Raw(2) != 0;
  if (op.Raw(3) != 0) {
    if (set) {
      ApplyInstallType(t);
      RecomputeGroups();
    } else if (char* out = OutputVariable(op, 1)) {
      FormatInt(out, MatchInstallType(nullptr));
    }
  } else if (set) {
    LoadedHeader->installTypeNames[t] = op.Raw(1);
  } else if (char* out = OutputVariable(op, 1)) {
    int32_t name = LoadedHeader->installTypeNames[t];
    // Reference 0 is a text of the string block, not necessarily empty.
    if (name == 0) {
      out[0] = 0;
    } else {
      ExpandString(out, name);
    }
  }
  return 0;
}

}  // namespace kiln
