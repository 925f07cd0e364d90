#include "ui/detail_log.h"

namespace kiln {

// The install-files page does not exist yet in any run, so there is
// nowhere to log to.
void LogDetail(const char*, int32_t) {}

}  // namespace kiln
