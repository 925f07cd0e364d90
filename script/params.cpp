#include "script/expand.h"
#include "startup/path_text.h"

namespace kiln {

namespace {
const int32_t kNoParams[kInstructionParamCount] = {};
}

const int32_t* CurrentParams = kNoParams;

int32_t RawParam(int k) { return CurrentParams[k]; }

char* TextParam(int k, int slot) { return ExpandString(ParamSlots[slot], CurrentParams[k]); }

char* PathParam(int k, int slot) {
  char* text = TextParam(k, slot);
  CleanPath(text);
  return text;
}

int32_t IntParam(int k) { return ParseInt(ExpandString(nullptr, CurrentParams[k])); }

}  // namespace kiln
