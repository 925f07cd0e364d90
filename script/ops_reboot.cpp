// The reboot request. Its one parameter must carry the guard value the
// builder writes into every reboot instruction, so that a damaged script
// cannot reboot the machine by accident.
#include "format/script_image.h"
#include "script/ops_process.h"
#include "script/runtime_state.h"

namespace kiln {

// OP_REBOOT: with the guard in raw p0, reboot when the process ends;
// anything else means the script is damaged and stops it.
int32_t OpReboot(Operation& op) {
  if (uint32_t(op.Raw(0)) != kRebootGuard) return AbortDamagedScript();
  AddToFlag(RF_REBOOT_AT_EXIT, 1);
  return 0;
}

}  // namespace kiln
