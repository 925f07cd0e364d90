// The loading window's percentage and texts.
#include <gtest/gtest.h>

#include <windows.h>
#include <string.h>

#include <string>
#include <vector>

#include "datablock/datablock_io.h"
#include "ui/loading_window_win.h"
#include "script/script_image.h"
#include "base/messages.h"

namespace kiln {
namespace {

class LoadingWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ShowLoadingProgress(true);
    ProgressDone = ProgressTotal = 0;
    LoadingDeadline = 0;
  }
};

TEST_F(LoadingWindowTest, PercentIsRoundedAndCapped) {
  struct Case {
    int32_t done, total;
    int percent;
  } cases[] = {
      {0, 100, 0},
      {50, 100, 50},
      {1, 3, 33},
      {2, 3, 67},
      {150, 100, 100},  // a decoding call may add more than it had to
      {INT32_MAX, INT32_MAX, 100},
  };
  for (const Case& c : cases) {
    ProgressDone = c.done;
    ProgressTotal = c.total;
    EXPECT_EQ(ProgressPercent(), c.percent) << c.done << "/" << c.total;
  }
}

TEST_F(LoadingWindowTest, NothingAppearsBeforeTheDeadline) {
  LoadingDeadline = GetTickCount() + 600000;
  ShowLoadingProgress(false);
  EXPECT_EQ(LoadingWindow, nullptr);
}

// An in-memory template with the progress text control (id 1030), standing
// in for resource 111, which lives in the stub's resources.
std::vector<WORD> LoadingTemplate() {
  std::vector<WORD> t;
  auto dword = [&t](DWORD v) {
    t.push_back(LOWORD(v));
    t.push_back(HIWORD(v));
  };
  dword(WS_POPUP | DS_MODALFRAME);  // style
  dword(0);                         // extended style
  t.push_back(1);                   // one control
  t.push_back(0), t.push_back(0), t.push_back(167), t.push_back(42);
  t.push_back(0), t.push_back(0), t.push_back(0);  // no menu, class, title
  if (t.size() % 2) t.push_back(0);                // DWORD alignment
  dword(WS_CHILD | WS_VISIBLE | SS_CENTER);
  dword(0);
  t.push_back(40), t.push_back(25), t.push_back(120), t.push_back(10);
  t.push_back(1030);
  t.push_back(0xFFFF), t.push_back(0x0082);  // the static class
  t.push_back(0);                            // no text
  t.push_back(0);                            // no creation data
  return t;
}

TEST_F(LoadingWindowTest, DialogShowsTheVerifyingPercentage) {
  ASSERT_EQ(LoadedHeader, nullptr) << "before the image is bound the check is running";
  ProgressDone = 25;
  ProgressTotal = 100;
  std::vector<WORD> tmpl = LoadingTemplate();
  HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr),
                                           reinterpret_cast<LPCDLGTEMPLATEA>(tmpl.data()), nullptr,
                                           LoadingDialogProc, 0);
  if (dialog == nullptr) GTEST_SKIP() << "no window station to create dialogs in";

  std::string expected(kFormatVerifying);
  expected.replace(expected.find("%d%%"), 4, "25%");
  char text[64] = {};
  GetDlgItemTextA(dialog, 1030, text, sizeof text);
  EXPECT_EQ(std::string(text), expected);
  char title[64] = {};
  GetWindowTextA(dialog, title, sizeof title);
  EXPECT_EQ(std::string(title), expected);

  // The 250 ms tick refreshes it.
  ProgressDone = 80;
  SendMessageA(dialog, WM_TIMER, 1, 0);
  expected.replace(expected.find("25%"), 3, "80%");
  GetDlgItemTextA(dialog, 1030, text, sizeof text);
  EXPECT_EQ(std::string(text), expected);
  DestroyWindow(dialog);
}

}  // namespace
}  // namespace kiln
