#include "startup/launch.h"

namespace kiln {

int Launch() { return 0; }

}  // namespace kiln
