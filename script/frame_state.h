// State of the wizard frame: the wizard (ui/) keeps it, the instructions
// read it (the window that owns what they open, the quit request).
#ifndef KILN_SCRIPT_FRAME_STATE_H
#define KILN_SCRIPT_FRAME_STATE_H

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
