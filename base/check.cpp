/*
 * Prints a broken invariant's place and text to stderr, then aborts the process.
 */
#include "base/check.h"

#if defined(KILN_CHECKS)
#include <stdio.h>
#include <stdlib.h>

namespace kiln {

void CheckFailed(const char* condition, const char* file, int line) {
  fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, condition);
  abort();
}

}  // namespace kiln
#endif
