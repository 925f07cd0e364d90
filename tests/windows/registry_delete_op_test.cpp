// Key deletion by OP_DELETE_REG with HKEY_CURRENT_USER mapped onto a
// scratch key (RegOverridePredefKey), so that a deletion which reaches
// further than it should only takes the scratch key's contents.
#include <gtest/gtest.h>

#include <windows.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "format/opcodes.h"
#include "script/code_runner.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "tests/native/script_test_image.h"

namespace kiln::test {
namespace {

constexpr int kKeyVar = 10;

class RegistryDelete : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(Variables, 0, sizeof Variables);
    memset(RuntimeFlags, 0, sizeof RuntimeFlags);
    ImageSpec spec;
    key_ = AddText(spec.strings, VariableCode(kKeyVar));
    image_ = WriteImage(spec);
    ASSERT_TRUE(BindForTest(image_));

    scratch_ = "Software\\KilnTests\\delete-op-" + std::to_string(GetCurrentProcessId());
    // wine reuses process ids: a key that an interrupted earlier run left
    // under this name goes first, so every case starts from the same tree.
    RegDeleteTreeA(HKEY_CURRENT_USER, scratch_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, scratch_.c_str());
    HKEY scratch;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, scratch_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &scratch, nullptr),
              ERROR_SUCCESS);
    for (const char* path : {"kept\\inner", "gone\\inner\\deeper", "leaf"}) {
      HKEY made;
      ASSERT_EQ(
          RegCreateKeyExA(scratch, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr),
          ERROR_SUCCESS);
      RegCloseKey(made);
    }
    ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, scratch), ERROR_SUCCESS);
    RegCloseKey(scratch);
  }

  void TearDown() override {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegDeleteTreeA(HKEY_CURRENT_USER, scratch_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, scratch_.c_str());
    Unbind();
  }

  // Deletes the key named by `name` below HKEY_CURRENT_USER (root 0 with
  // allUsers 0, or the root's own number) and returns the error count.
  int32_t DeleteKey(const char* name, int32_t mode, int32_t root) {
    strcpy(Variables[kKeyVar], name);
    RuntimeFlags[RF_ERROR_COUNT] = 0;
    // The failed flag goes to the error counter.
    ExecuteInstruction(Instruction{OP_DELETE_REG, {0, root, key_, 0, mode, 0}});
    return RuntimeFlags[RF_ERROR_COUNT];
  }

  static bool Exists(const char* name) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, name, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }

  std::vector<uint8_t> image_;
  int32_t key_ = 0;
  std::string scratch_;
};

// An empty key name would open the root itself and empty it; it fails
// instead, under either way of naming the root and in both modes. Named
// keys still go, the whole tree or only a leaf.
TEST_F(RegistryDelete, AnEmptyKeyNameNeverEmptiesTheRoot) {
  for (int32_t root : {int32_t(0), int32_t(0x80000001)}) {
    for (int32_t mode : {1, 3}) {
      EXPECT_EQ(DeleteKey("", mode, root), 1) << root << " " << mode;
      EXPECT_TRUE(Exists("kept\\inner")) << root << " " << mode;
    }
  }
  EXPECT_EQ(DeleteKey("gone", 3, 0), 1) << "it has subkeys";
  EXPECT_TRUE(Exists("gone\\inner\\deeper"));
  EXPECT_EQ(DeleteKey("gone", 1, 0), 0);
  EXPECT_FALSE(Exists("gone"));
  EXPECT_EQ(DeleteKey("leaf", 3, int32_t(0x80000001)), 0);
  EXPECT_FALSE(Exists("leaf"));
  EXPECT_TRUE(Exists("kept\\inner"));
}

}  // namespace
}  // namespace kiln::test
