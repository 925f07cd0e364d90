// Instructions that write and read entries of INI files through the
// system's profile functions.
#include <string.h>
#include <windows.h>

#include "script/expand.h"
#include "script/ops_registry.h"

namespace kiln {

namespace {

// The default text of a read; an entry found holding exactly this text
// cannot be told from a missing one and counts as not found.
constexpr char kNotFoundMarker[] = "!N~";

}  // namespace

// OP_WRITE_INI: entry p1 of section p0 in INI file path p3 = text p2 when
// raw p4 is set. A missing value deletes the entry, a missing entry name
// the whole section.
int32_t OpWriteIni(Operation& op) {
  const char* section = op.Raw(0) ? op.Text(0) : nullptr;
  const char* entry = op.Raw(1) ? op.Text(1) : nullptr;
  const char* value = op.Raw(4) ? op.Text(2) : nullptr;
  const char* file = op.Path(3);
  if (!WritePrivateProfileStringA(section, entry, value, file)) op.failed = 1;
  return 0;
}

// OP_READ_INI: variable p0 = entry p2 of section p1 in INI file path p3;
// empty, and failed, when the entry is missing.
int32_t OpReadIni(Operation& op) {
  const char* section = op.Text(1);
  const char* entry = op.Text(2);
  const char* file = op.Path(3);
  char* out = OutputVariable(op, 0);
  if (!out) return 0;
  GetPrivateProfileStringA(section, entry, kNotFoundMarker, out, kTextSize - 1, file);
  if (strcmp(out, kNotFoundMarker) == 0) {
    out[0] = 0;
    op.failed = 1;
  }
  return 0;
}

}  // namespace kiln
