// ShowMessage: silent answers, the shown box, its owner and caption, and
// the right-to-left mirroring of the alignment.
#include <gtest/gtest.h>

#include <windows.h>
#include <string.h>

#include <string>

#include "script/runtime_state.h"
#include "base/system_helpers_win.h"
#include "ui/message_box_win.h"
#include "script/frame_state.h"

namespace kiln {
namespace {

// What a CBT hook saw of the message boxes of this thread; each box is
// answered with `answer` as soon as it is active.
struct BoxWatch {
  int shown = 0;
  std::string caption;
  HWND owner = nullptr;
  WPARAM answer = IDOK;
};

BoxWatch Watch;
HHOOK Hook;

LRESULT CALLBACK WatchBoxes(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND window = reinterpret_cast<HWND>(wParam);
    char className[32];
    GetClassNameA(window, className, sizeof className);
    if (strcmp(className, "#32770") == 0) {
      char caption[64];
      GetWindowTextA(window, caption, sizeof caption);
      ++Watch.shown;
      Watch.caption = caption;
      Watch.owner = GetWindow(window, GW_OWNER);
      EndDialog(window, static_cast<INT_PTR>(Watch.answer));
    }
  }
  return CallNextHookEx(Hook, code, wParam, lParam);
}

class ShowMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Watch = BoxWatch();
    Hook = SetWindowsHookExA(WH_CBT, WatchBoxes, nullptr, GetCurrentThreadId());
    ASSERT_NE(Hook, nullptr);
    lstrcpyA(CaptionText, "Kiln caption");
  }
  void TearDown() override {
    UnhookWindowsHookEx(Hook);
    RuntimeFlags[RF_SILENT] = 0;
    RuntimeFlags[RF_RIGHT_TO_LEFT] = 0;
    Frame.frameWindow = nullptr;
    CaptionText[0] = 0;
  }
  // Windows need a display (wine without X can't create any).
  static bool CanShowWindows() {
    HWND probe =
        CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (probe) DestroyWindow(probe);
    return probe != nullptr;
  }
};

TEST_F(ShowMessageTest, SilentAnswerReturnsWithoutABox) {
  RuntimeFlags[RF_SILENT] = 2;
  EXPECT_EQ(ShowMessage("message text", kFatalMessageStyle), IDOK);
  EXPECT_EQ(ShowMessage("message text", (IDNO << 21) | MB_YESNO), IDNO);
  EXPECT_EQ(ShowMessage("message text", 0xFFE00000u | MB_OK), 0x7FF) << "all 11 answer bits";
  EXPECT_EQ(Watch.shown, 0);
}

TEST_F(ShowMessageTest, BoxShownWhenNotSilentOrWithoutAnswer) {
  if (!CanShowWindows()) GTEST_SKIP() << "needs an X display";
  HWND frame = CreateWindowExA(0, "STATIC", "frame", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  Frame.frameWindow = frame;
  Watch.answer = IDCANCEL;
  EXPECT_EQ(ShowMessage("message text", (IDOK << 21) | MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(Watch.shown, 1);
  EXPECT_EQ(Watch.caption, "Kiln caption");
  EXPECT_EQ(Watch.owner, frame);
  EXPECT_EQ(MessageBoxRecord.dwStyle, static_cast<DWORD>(MB_OKCANCEL))
      << "the answer bits stay out of the box style";
  EXPECT_EQ(MessageBoxRecord.lpszIcon, MAKEINTRESOURCEA(103));

  // Silent, but the style has no silent answer: the box still comes up.
  Frame.frameWindow = nullptr;
  RuntimeFlags[RF_SILENT] = 2;
  EXPECT_EQ(ShowMessage("message text", MB_OKCANCEL | MB_ICONSTOP), IDCANCEL);
  EXPECT_EQ(Watch.shown, 2);
  EXPECT_EQ(Watch.owner, nullptr);
  DestroyWindow(frame);
}

TEST_F(ShowMessageTest, RightToLeftMirrorsTheAlignment) {
  if (!CanShowWindows()) GTEST_SKIP() << "needs an X display";
  RuntimeFlags[RF_RIGHT_TO_LEFT] = 1;
  ShowMessage("message text", MB_OK | MB_RIGHT);
  EXPECT_EQ(MessageBoxRecord.dwStyle, static_cast<DWORD>(MB_OK | MB_RTLREADING));
  ShowMessage("message text", MB_ICONSTOP);
  EXPECT_EQ(MessageBoxRecord.dwStyle, static_cast<DWORD>(MB_ICONSTOP | MB_RIGHT | MB_RTLREADING));
  EXPECT_EQ(Watch.shown, 2);
}

}  // namespace
}  // namespace kiln
