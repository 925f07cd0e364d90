// The reboot request. Its one parameter must carry the guard value the
// builder writes into every reboot instruction, so that a damaged script
// cannot reboot the machine by accident.
#include "format/script_image.h"
#include "script/expand.h"
#include "script/ops_process.h"
#include "script/runner_system.h"
#include "script/runtime_state.h"

namespace kiln {

namespace {

// "The installer is damaged" in the script's language.
constexpr int32_t kDamagedText = -24;  // language string 23
// MB_ICONSTOP; in silent mode IDOK is taken without a box.
constexpr uint32_t kStopStyle = 0x00200010;

}  // namespace

// OP_REBOOT: with the guard in raw p0, reboot when the process ends;
// anything else means the script is damaged and stops it.
int32_t OpReboot(Operation& op) {
  if (uint32_t(op.Raw(0)) == kRebootGuard) {
    int32_t& reboot = RuntimeFlags[RF_REBOOT_AT_EXIT];
    reboot = int32_t(uint32_t(reboot) + 1);
    return 0;
  }
  System.showMessage(ExpandString(nullptr, kDamagedText), kStopStyle);
  return CODE_ABORT;
}

}  // namespace kiln
