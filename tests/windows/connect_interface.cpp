// The Windows-side tests run with the layers joined as start-up joins
// them: the runner's message box is the wizard's, the data-block reader's
// progress reaches the loading window.
#include <gtest/gtest.h>

#include "ui/wizard_win.h"

namespace kiln {
namespace {

class ConnectedInterface : public ::testing::Environment {
 public:
  void SetUp() override { ConnectInterface(); }
};

::testing::Environment* const kConnected =
    ::testing::AddGlobalTestEnvironment(new ConnectedInterface);

}  // namespace
}  // namespace kiln
