#include "script/frame_state.h"

namespace kiln {

FrameState Frame;

}  // namespace kiln
