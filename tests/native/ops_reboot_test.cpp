// The reboot request: the guard raises rebootAtExit once per instruction
// and nothing else; any other value is a damaged script, which stops with
// the damaged-script message and leaves the flag and the error counter.
#include <stdint.h>

#include "tests/native/runner_script.h"

namespace kiln {
namespace {

using test::ScriptRun;

class Reboot : public test::ScriptRunWithMessages {};

TEST_F(Reboot, GuardRaisesTheFlagEachTime) {
  Emit(OP_REBOOT, {int32_t(kRebootGuard)});
  Emit(OP_REBOOT, {int32_t(kRebootGuard)});
  Emit(OP_ASSIGN_STRING, {0, S("went on")});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(RuntimeFlags[RF_REBOOT_AT_EXIT], 2);
  EXPECT_EQ(RuntimeFlags[RF_REBOOT_NEEDED], 0);
  EXPECT_EQ(Var(0), "went on");
  EXPECT_EQ(Errors(), 0);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Reboot, AnyOtherValueStopsAsDamaged) {
  // 0 is what a reboot instruction without its guard holds; the others
  // are near misses of the guard.
  for (uint32_t value : {0u, 1u, kRebootGuard + 1, kRebootGuard ^ 0x80000000u, 0xFFFFFFFFu}) {
    NewScript();
    Messages().clear();
    Emit(OP_REBOOT, {int32_t(value)});
    Emit(OP_ASSIGN_STRING, {0, S("went on")});
    Emit(OP_RETURN);
    EXPECT_EQ(Run(), CODE_ABORT) << value;
    EXPECT_EQ(Var(0), "") << value;
    EXPECT_EQ(RuntimeFlags[RF_REBOOT_AT_EXIT], 0) << value;
    EXPECT_EQ(Errors(), 0) << value;
    ASSERT_EQ(Messages().size(), 1u) << value;
    // Language string 23 of the builder's default language, stop icon,
    // answered with OK when silent.
    EXPECT_EQ(Messages()[0].text, "The installer is damaged: invalid script data.");
    EXPECT_EQ(Messages()[0].style, 0x00200010u);
  }
}

}  // namespace
}  // namespace kiln
