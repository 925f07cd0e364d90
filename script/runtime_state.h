// Process-wide script state: the variables and the runtime flag words.
// Their layout is shared with plug-ins, so both are plain fixed arrays.
#ifndef KILN_SCRIPT_RUNTIME_STATE_H
#define KILN_SCRIPT_RUNTIME_STATE_H

#include <stdint.h>

#include "base/check.h"
#include "format/script_image.h"

namespace kiln {

// 40 texts of 8192 bytes lying one after the other; all empty at start.
extern char Variables[VAR_COUNT][kTextSize];
// 16 signed words, all 0 at start (RF_* names the words).
extern int32_t RuntimeFlags[RF_WORD_COUNT];
// Previous values kept by the set-flag instruction.
extern int32_t SavedFlags[RF_WORD_COUNT];

inline char* Variable(int index) {
  INVARIANT(index >= 0 && index < VAR_COUNT);
  return Variables[index];
}

// Adds `amount` to flag word `word` (an RF_* number), wrapping around as
// the unsigned 32-bit word does: counters never overflow into undefined
// behaviour.
inline void AddToFlag(int word, int32_t amount) {
  RuntimeFlags[word] = int32_t(uint32_t(RuntimeFlags[word]) + uint32_t(amount));
}

}  // namespace kiln

#endif
