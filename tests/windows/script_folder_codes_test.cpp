// Folder codes of string expansion against the system's own answers.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <string.h>

#include <string>
#include <vector>

#include "script/expand.h"
#include "script/folder_codes_win.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "tests/native/script_test_image.h"
#include "script/frame_state.h"

namespace kiln {
namespace {

using test::AddText;
using test::FolderCode;

const char kQuickLaunch[] = "\\Microsoft\\Internet Explorer\\Quick Launch";
const char kCurrentVersion[] = "Software\\Microsoft\\Windows\\CurrentVersion";

std::string SystemFolder(int csidl) {
  char path[MAX_PATH] = "";
  if (SHGetFolderPathA(nullptr, csidl, nullptr, 0, path) != S_OK) return "";
  return path;
}

// The value in this process's own view of the registry, or with
// KEY_WOW64_64KEY in the 64-bit view (a 32-bit process on 64-bit Windows
// sees "Program Files (x86)" in its own).
std::string RegistryText(const char* name, REGSAM view = 0) {
  char value[MAX_PATH] = "";
  DWORD size = sizeof value - 1;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCurrentVersion, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
    return "";
  LONG status =
      RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? value : "";
}

class FolderCodes : public ::testing::Test {
 protected:
  void SetUp() override {
    InitStringExpansion();
    RuntimeFlags[RF_ALL_USERS] = 0;
    // Registry value names must lie in the first 64 bytes of the block.
    programFilesName_ = AddText(spec_.strings, "ProgramFilesDir");
    missingName_ = AddText(spec_.strings, "KilnNoSuchValue");
    defaultText_ = AddText(spec_.strings, "D:\\Default\\");
    spec_.languages[0].push_back(uint32_t(AddText(spec_.strings, "L:\\Language")));
    ASSERT_LT(missingName_, 64);
    ASSERT_LT(defaultText_, 128);
  }
  void TearDown() override {
    FolderCodeHook = nullptr;
    FrameHandleHook = nullptr;
    RuntimeFlags[RF_ALL_USERS] = 0;
    test::Unbind();
  }

  // Expands each code between brackets, in one image.
  std::vector<std::string> ExpandAll(const std::vector<std::string>& codes) {
    std::vector<int32_t> refs;
    for (const std::string& code : codes) refs.push_back(AddText(spec_.strings, "[" + code + "]"));
    image_ = test::WriteImage(spec_);
    EXPECT_TRUE(test::BindForTest(image_));
    std::vector<std::string> texts;
    for (int32_t ref : refs) {
      char out[kTextSize];
      std::string text = ExpandString(out, ref);
      EXPECT_TRUE(text.size() >= 2 && text.front() == '[' && text.back() == ']') << text;
      texts.push_back(text.substr(1, text.size() - 2));
    }
    return texts;
  }

  test::ImageSpec spec_;
  std::vector<uint8_t> image_;
  int32_t programFilesName_ = 0;
  int32_t missingName_ = 0;
  int32_t defaultText_ = 0;
};

TEST_F(FolderCodes, SystemAndWindowsDirectories) {
  char system[MAX_PATH];
  char windows[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  std::vector<std::string> texts = ExpandAll({FolderCode(FOLDER_SYSTEM_DIR, FOLDER_SYSTEM_DIR),
                                              FolderCode(FOLDER_WINDOWS_DIR, FOLDER_WINDOWS_DIR),
                                              FolderCode(FOLDER_WINDOWS_DIR, FOLDER_QUICK_LAUNCH)});
  EXPECT_EQ(texts[0], system);
  EXPECT_EQ(texts[1], windows);
  EXPECT_EQ(texts[2], std::string(windows) + kQuickLaunch);
}

TEST_F(FolderCodes, ShellFoldersWithAndWithoutShfolder) {
  const std::string appData = SystemFolder(CSIDL_APPDATA);
  const std::string commonAppData = SystemFolder(CSIDL_COMMON_APPDATA);
  ASSERT_FALSE(appData.empty());
  ASSERT_FALSE(commonAppData.empty());
  ASSERT_NE(appData, commonAppData);
  ASSERT_NE(FolderPathApi, nullptr);  // wine has SHFOLDER

  for (bool withShfolder : {true, false}) {
    if (!withShfolder) FolderPathApi = nullptr;
    std::vector<std::string> texts = ExpandAll({FolderCode(CSIDL_APPDATA, CSIDL_APPDATA),
                                                FolderCode(CSIDL_APPDATA, CSIDL_COMMON_APPDATA)});
    EXPECT_EQ(texts[0], appData + kQuickLaunch) << withShfolder;
    EXPECT_EQ(texts[1], appData) << withShfolder;

    // The all-users context prefers the common folder.
    RuntimeFlags[RF_ALL_USERS] = 1;
    texts = ExpandAll({FolderCode(CSIDL_APPDATA, CSIDL_COMMON_APPDATA)});
    EXPECT_EQ(texts[0], commonAppData) << withShfolder;
    RuntimeFlags[RF_ALL_USERS] = 0;
  }
}

TEST_F(FolderCodes, UnknownFolderIsEmpty) {
  // CSIDL 0x7F names no folder, with or without the all-users one.
  RuntimeFlags[RF_ALL_USERS] = 1;
  EXPECT_EQ(ExpandAll({FolderCode(0x7F, 0x7E)})[0], "");
}

TEST_F(FolderCodes, RegistryValuesAndTheirDefaults) {
  const std::string programFiles = RegistryText("ProgramFilesDir");
  const std::string programFiles64 = RegistryText("ProgramFilesDir", KEY_WOW64_64KEY);
  ASSERT_FALSE(programFiles.empty());
  ASSERT_FALSE(programFiles64.empty());
  if (sizeof(void*) == 4) {
    EXPECT_NE(programFiles, programFiles64) << "the two views under WoW64";
  }
  uint8_t present = uint8_t(FOLDER_REGISTRY_BIT | programFilesName_);
  uint8_t missing = uint8_t(FOLDER_REGISTRY_BIT | missingName_);
  std::vector<std::string> texts = ExpandAll({
      FolderCode(present, uint8_t(defaultText_)),
      FolderCode(present | FOLDER_REGISTRY_64_BIT, uint8_t(defaultText_)),
      FolderCode(missing, uint8_t(defaultText_)), FolderCode(missing, 0xFF),  // language string 0
  });
  EXPECT_EQ(texts[0], programFiles);
  EXPECT_EQ(texts[1], programFiles64);
  EXPECT_EQ(texts[2], "D:\\Default");
  EXPECT_EQ(texts[3], "L:\\Language");
}

TEST_F(FolderCodes, ParentWindowIsTheFrameHandle) {
  int32_t ref = AddText(spec_.strings, test::VariableCode(VAR_PARENT_WINDOW));
  image_ = test::WriteImage(spec_);
  ASSERT_TRUE(test::BindForTest(image_));
  char out[kTextSize];
  EXPECT_STREQ(ExpandString(out, ref), "0");
  HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  Frame.frameWindow = window;
  EXPECT_EQ(std::string(ExpandString(out, ref)),
            std::to_string(int32_t(reinterpret_cast<intptr_t>(window))));
  Frame.frameWindow = nullptr;
  DestroyWindow(window);
}

}  // namespace
}  // namespace kiln
