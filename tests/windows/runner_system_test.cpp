// The runner's Win32 functions: comparisons, environment expansion, the
// string-stack allocator, the quit request, MulDiv, the progress bar and
// the detail log's list view.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <string.h>

#include <string>
#include <vector>

#include "script/code_runner.h"
#include "script/runner_system.h"
#include "script/runtime_state.h"
#include "script/string_stack.h"
#include "script/detail_log.h"
#include "ui/detail_log_win.h"
#include "script/frame_state.h"

namespace kiln {
namespace {

TEST(RunnerSystem, ComparesLikeLstrcmp) {
  EXPECT_EQ(System.compareNoCase("Kiln Setup", "kILN sETUP"), 0);
  EXPECT_NE(System.compareNoCase("abc", "abd"), 0);
  EXPECT_NE(System.compareNoCase("abc", "abcd"), 0);
  EXPECT_EQ(System.compare("abc", "abc"), 0);
  EXPECT_NE(System.compare("abc", "ABC"), 0);
}

TEST(RunnerSystem, ExpandsTheProcessEnvironment) {
  ASSERT_TRUE(SetEnvironmentVariableA("KILN_RUNNER_TEST", "C:\\Kiln"));
  char out[kTextSize];
  uint32_t needed = System.expandEnvironment("%KILN_RUNNER_TEST%\\bin", out, sizeof out);
  EXPECT_STREQ(out, "C:\\Kiln\\bin");
  EXPECT_EQ(needed, strlen("C:\\Kiln\\bin") + 1);
  System.expandEnvironment("%KILN_RUNNER_UNSET_NAME%", out, sizeof out);
  EXPECT_STREQ(out, "%KILN_RUNNER_UNSET_NAME%");
  SetEnvironmentVariableA("KILN_RUNNER_TEST", nullptr);
}

TEST(RunnerSystem, StackNodesAreZeroFilledGlobalBlocks) {
  StackNode* node = NewStackNode();
  ASSERT_NE(node, nullptr);
  EXPECT_GE(GlobalSize(node), sizeof(StackNode));
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(node);
  size_t nonZero = 0;
  for (size_t i = 0; i < sizeof(StackNode); ++i) nonZero += bytes[i] != 0;
  EXPECT_EQ(nonZero, 0u);
  EXPECT_EQ(GlobalFree(node), nullptr);

  // A node a plug-in pushed is released by the pop.
  StackNode* pushed = static_cast<StackNode*>(GlobalAlloc(GPTR, sizeof(StackNode)));
  ASSERT_NE(pushed, nullptr);
  strcpy(pushed->text, "from a plug-in");
  PushStackNode(pushed);
  char out[kTextSize];
  ASSERT_TRUE(PopString(out));
  EXPECT_STREQ(out, "from a plug-in");
  EXPECT_EQ(StringStack, nullptr);
  // The block is gone: freeing it again is refused.
  SetLastError(0);
  EXPECT_NE(GlobalFree(pushed), nullptr);
}

TEST(RunnerSystem, QuitRaisesTheCounterAndPostsOnlyWithAFrame) {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
  Frame.quitCounter = 0;
  Frame.frameWindow = nullptr;
  System.quit();
  EXPECT_EQ(Frame.quitCounter, 1);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

  Frame.frameWindow = reinterpret_cast<void*>(GetDesktopWindow());
  System.quit();
  Frame.frameWindow = nullptr;
  EXPECT_EQ(Frame.quitCounter, 2);
  EXPECT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  Frame.quitCounter = 0;
}

TEST(RunnerSystem, MessagesTakeTheirSilentAnswer) {
  RuntimeFlags[RF_SILENT] = 2;
  EXPECT_EQ(System.showMessage("not shown", 0x00200010), IDOK);
  RuntimeFlags[RF_SILENT] = 0;
}

TEST(RunnerSystem, PortableMulDivAgreesWithMulDiv) {
  const int32_t values[] = {0,     1,      -1,         2,           -2,        3,
                            7,     30000,  -30000,     65535,       46341,     -46341,
                            99999, 123457, 2147483647, -2147483647, INT32_MIN, 1 << 30};
  int checked = 0;
  for (int32_t a : values) {
    for (int32_t b : values) {
      for (int32_t c : values) {
        // For a negative divisor the system negates the divisor and the
        // first factor in 32 bits, where -2147483648 stays negative.
        if (c == INT32_MIN || (c < 0 && a == INT32_MIN)) continue;
        ASSERT_EQ(MulDivRound(a, b, c), MulDiv(a, b, c)) << a << " * " << b << " / " << c;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 5000);
}

// Windows of the common controls, destroyed with the test.
class CommonControls : public ::testing::Test {
 protected:
  void SetUp() override {
    HMODULE comctl = LoadLibraryA("comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    using InitFunction = void(WINAPI*)();
    auto init = reinterpret_cast<InitFunction>(
        reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControls")));
    ASSERT_NE(init, nullptr);
    init();
  }
  void TearDown() override {
    for (HWND window : windows_) DestroyWindow(window);
    detailList = nullptr;
    statusText = nullptr;
    RuntimeFlags[RF_DETAIL_LOG_MODE] = 0;
  }
  HWND Create(const char* className, DWORD style) {
    HWND window = CreateWindowExA(0, className, "", style, 0, 0, 400, 300, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window) windows_.push_back(window);
    return window;
  }
  std::vector<HWND> windows_;
};

TEST_F(CommonControls, ProgressBarTakesThePosition) {
  HWND bar = Create(PROGRESS_CLASSA, WS_POPUP);
  ASSERT_NE(bar, nullptr);
  SendMessageA(bar, PBM_SETRANGE32, 0, kProgressRange);
  System.setProgress(bar, 12857);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 12857);
  System.setProgress(bar, 0);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 0);
}

std::vector<std::string> ListLines(HWND list) {
  std::vector<std::string> lines;
  int count = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char text[256] = {};
    LVITEMA item = {};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(i), LPARAM(&item));
    lines.push_back(text);
  }
  return lines;
}

std::string WindowText(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

TEST_F(CommonControls, DetailLogFillsTheListAndStatus) {
  HWND list = Create(WC_LISTVIEWA, WS_POPUP | LVS_REPORT | LVS_NOCOLUMNHEADER);
  HWND status = Create("STATIC", WS_POPUP);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(status, nullptr);
  LVCOLUMNA column = {};
  column.mask = LVCF_WIDTH;
  column.cx = 300;
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, LPARAM(&column));

  LogDetail("before the page", 0);  // nowhere to go yet
  AttachDetailLog(list, status);
  LogDetail("Extract: app.exe", 0);
  RuntimeFlags[RF_DETAIL_LOG_MODE] = DETAIL_REPLACE_LAST;
  LogDetail("... 50%", 0);
  LogDetail("... 100%", 0);
  RuntimeFlags[RF_DETAIL_LOG_MODE] = DETAIL_NO_STATUS;
  LogDetail("Output folder: C:\\Kiln", 0);
  RuntimeFlags[RF_DETAIL_LOG_MODE] = DETAIL_NO_LIST;
  LogDetail("status only", 0);

  EXPECT_EQ(ListLines(list),
            (std::vector<std::string>{"Extract: app.exe... 100%", "Output folder: C:\\Kiln"}));
  EXPECT_EQ(WindowText(status), "status only");
}

}  // namespace
}  // namespace kiln
