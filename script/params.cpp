// How an operation reads its parameters (script/operation.h).
#include "base/check.h"
#include "base/path_text.h"
#include "script/expand.h"
#include "script/operation.h"

namespace kiln {

char* Operation::Text(int k, int slot) {
  INVARIANT(slot >= 0 && slot < kParamSlotCount);
  return ExpandString(ParamSlots[slot], Raw(k));
}

char* Operation::Text(int k) { return Text(k, OwnSlot(k)); }

char* Operation::Path(int k) { return Path(k, OwnSlot(k)); }

char* Operation::Path(int k, int slot) {
  char* text = Text(k, slot);
  CleanPath(text);
  return text;
}

int32_t Operation::Int(int k) const { return ParseInt(ExpandString(nullptr, Raw(k))); }

}  // namespace kiln
