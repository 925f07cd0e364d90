// State of the wizard frame that other subsystems read.
#ifndef KILN_UI_FRAME_STATE_H
#define KILN_UI_FRAME_STATE_H

#include <stdint.h>

namespace kiln {

struct FrameState {
  void* frameWindow;  // the frame dialog, null while none exists
  void* pageWindow;   // the current page dialog
  int32_t currentRecord;
  int32_t quitCounter;  // raised by the quit instruction
  int32_t resultCode;
  int32_t firstShown;
};

extern FrameState Frame;

}  // namespace kiln

#endif
