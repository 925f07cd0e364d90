/*
 * Gives the script's shared variables and flag words their static storage.
 */
#include "script/runtime_state.h"

namespace kiln {

char Variables[VAR_COUNT][kTextSize];
int32_t RuntimeFlags[RF_WORD_COUNT];
int32_t SavedFlags[RF_WORD_COUNT];

}  // namespace kiln
