// The list of plug-ins that stay loaded, driven the way plug-ins drive it:
// registration through the services record, notification newest first,
// and UnloadPlugins, whose callbacks run while their DLLs are still
// loaded. The modules are copies of the test plug-in; the callbacks are
// the test's own.
#include <gtest/gtest.h>

#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "script/plugins.h"
#include "tests/windows/test_paths.h"

namespace kiln::test {
namespace {

struct Notice {
  int index;
  int32_t reason;
  bool moduleLoaded;  // at the time of the call
};

std::vector<Notice>& Notices() {
  static std::vector<Notice> notices;
  return notices;
}

std::string dllPaths[3];

template <int Index>
void __cdecl Remember(int32_t reason) {
  Notices().push_back({Index, reason, GetModuleHandleA(dllPaths[Index].c_str()) != nullptr});
}

const PluginCallback kCallbacks[] = {Remember<0>, Remember<1>, Remember<2>};

class PluginList : public ::testing::Test {
 protected:
  void SetUp() override {
    Notices().clear();
    dir_ = ScratchPath("plugin-list");
    CreateDirectoryA(dir_.c_str(), nullptr);
    for (int i = 0; i < 3; ++i) {
      dllPaths[i] = dir_ + "\\m" + std::to_string(i) + ".dll";
      ASSERT_TRUE(CopyFileA(BuiltPlugin().c_str(), dllPaths[i].c_str(), FALSE));
      modules_[i] = LoadLibraryA(dllPaths[i].c_str());
      ASSERT_NE(modules_[i], nullptr);
    }
  }
  void TearDown() override {
    UnloadPlugins();
    for (const std::string& path : dllPaths) {
      while (HMODULE module = GetModuleHandleA(path.c_str())) FreeLibrary(module);
      DeleteFileA(path.c_str());
    }
    RemoveDirectoryA(dir_.c_str());
  }

  // Registers module i with its callback, as a plug-in does.
  int32_t Register(int i) { return PluginServices.registerCallback(modules_[i], kCallbacks[i]); }

  std::string dir_;
  HMODULE modules_[3] = {};
};

TEST_F(PluginList, RegistersEachModuleOnceNewestFirst) {
  EXPECT_EQ(Register(0), REGISTER_ADDED);
  EXPECT_EQ(Register(1), REGISTER_ADDED);
  EXPECT_EQ(Register(0), REGISTER_ALREADY);
  EXPECT_EQ(RegisterPluginCallback(modules_[1], kCallbacks[2]), REGISTER_ALREADY);
  EXPECT_TRUE(IsPluginRegistered(modules_[0]));
  EXPECT_TRUE(IsPluginRegistered(modules_[1]));
  EXPECT_FALSE(IsPluginRegistered(modules_[2]));

  std::vector<HMODULE> order;
  for (PluginCallbackNode* node = PluginCallbacks; node; node = node->next) {
    order.push_back(node->module);
    EXPECT_GE(GlobalSize(node), sizeof(PluginCallbackNode));
  }
  EXPECT_EQ(order, (std::vector<HMODULE>{modules_[1], modules_[0]}));

  // The first callback a module registered is the one that stays.
  NotifyPlugins(NOTIFY_WIZARD_CLOSED);
  ASSERT_EQ(Notices().size(), 2u);
  EXPECT_EQ(Notices()[0].index, 1);
  EXPECT_EQ(Notices()[1].index, 0);
  for (const Notice& notice : Notices()) EXPECT_EQ(notice.reason, NOTIFY_WIZARD_CLOSED);
}

// Each callback hears reason 0 while every DLL is still loaded; then the
// DLLs go (each was loaded once, by SetUp) and the list is empty, so a
// second unload does nothing.
TEST_F(PluginList, UnloadNotifiesThenFreesEveryModule) {
  for (int i : {2, 0, 1}) ASSERT_EQ(Register(i), REGISTER_ADDED);
  UnloadPlugins();
  ASSERT_EQ(Notices().size(), 3u);
  const int newestFirst[] = {1, 0, 2};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(Notices()[k].index, newestFirst[k]);
    EXPECT_EQ(Notices()[k].reason, NOTIFY_UNLOAD);
    EXPECT_TRUE(Notices()[k].moduleLoaded) << k;
  }
  EXPECT_EQ(PluginCallbacks, nullptr);
  for (const std::string& path : dllPaths) EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);

  UnloadPlugins();
  EXPECT_EQ(Notices().size(), 3u);
}

// A plug-in may register without a callback just to stay loaded: it is
// skipped when the others are notified and still freed at unload.
TEST_F(PluginList, ModulesWithoutACallbackStayLoadedAndAreFreed) {
  ASSERT_EQ(Register(0), REGISTER_ADDED);
  ASSERT_EQ(PluginServices.registerCallback(modules_[1], nullptr), REGISTER_ADDED);
  ASSERT_EQ(Register(2), REGISTER_ADDED);
  NotifyPlugins(NOTIFY_WIZARD_CLOSED);
  UnloadPlugins();
  ASSERT_EQ(Notices().size(), 4u);
  const int expected[] = {2, 0, 2, 0};
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(Notices()[k].index, expected[k]) << k;
  for (const std::string& path : dllPaths) EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
}

}  // namespace
}  // namespace kiln::test
