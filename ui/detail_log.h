// The install-files page's detail log.
#ifndef KILN_UI_DETAIL_LOG_H
#define KILN_UI_DETAIL_LOG_H

#include <stdint.h>

namespace kiln {

// Logs language string `ref` (0 for none) followed by `text`. Does nothing
// while no install-files page exists, so every caller may log already.
void LogDetail(const char* text, int32_t ref);

}  // namespace kiln

#endif
