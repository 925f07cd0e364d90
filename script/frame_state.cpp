#include "script/frame_state.h"

namespace kiln {

FrameState Frame;
void* detailsButton;

}  // namespace kiln
