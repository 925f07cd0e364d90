#include "script/frame_state.h"

namespace kiln {

FrameState Frame = {-1, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr};
void* detailsButton;

}  // namespace kiln
