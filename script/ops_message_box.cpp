// The message box instruction.
#include "script/operation.h"
#include "script/ops_window.h"
#include "script/runner_system.h"

namespace kiln {

// OP_MESSAGE_BOX: show text p1 with MessageStyle raw p0; answer raw p2
// jumps to p3, else answer raw p4 to p5. The box fails with answer 0,
// which takes neither jump. A silent run answers from the style's upper
// bits, and the same comparisons apply.
int32_t OpMessageBox(Operation& op) {
  int answer = System.showMessage(op.Text(1, 3), uint32_t(op.Raw(0)));
  if (answer == 0) {
    op.failed = 1;
    return 0;
  }
  if (answer == op.Raw(2)) return op.Raw(3);
  if (answer == op.Raw(4)) return op.Raw(5);
  return 0;
}

}  // namespace kiln
