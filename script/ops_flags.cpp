// The instructions that read and write the RuntimeFlags words. A word
// number outside 0 to 15 sets the failed flag and changes nothing.
#include "script/expand.h"
#include "script/operation.h"
#include "script/runtime_state.h"
#include "base/path_text.h"

namespace kiln {

// OP_GET_FLAG: variable p0 = RuntimeFlags word p1, in decimal.
int32_t OpGetFlag(Operation& op) {
  char* out = OutputVariable(op, 0);
  const int32_t* word = out ? FlagWord(op, 1) : nullptr;
  if (word) FormatInt(out, *word);
  return 0;
}

// OP_SET_FLAG: p2 = 0: SavedFlags[p0] = the word, then the word = integer
// p1; otherwise the word = SavedFlags[p0].
int32_t OpSetFlag(Operation& op) {
  int32_t* word = FlagWord(op, 0);
  if (!word) return 0;
  int32_t& saved = SavedFlags[word - RuntimeFlags];
  if (op.Raw(2) == 0) {
    int32_t value = op.Int(1);
    saved = *word;
    *word = value;
  } else {
    *word = saved;
  }
  return 0;
}

// OP_IF_FLAG: jump to p0 when word p2 is non-zero, to p1 when it is 0; the
// word keeps only the bits of mask p3 (mask 0 tests and clears at once).
int32_t OpIfFlag(Operation& op) {
  int32_t* word = FlagWord(op, 2);
  if (!word) return 0;
  int32_t value = *word;
  *word = value & op.Raw(3);
  return value != 0 ? op.Raw(0) : op.Raw(1);
}

}  // namespace kiln
