// The background window: its class and creation, the gradient and caption
// it paints (read back pixel by pixel) and its place below the frame.
#include <gtest/gtest.h>

#include <windows.h>
#include <stdint.h>

#include <vector>

#include "base/system_helpers_win.h"
#include "script/frame_state.h"
#include "tests/native/script_test_image.h"
#include "ui/background_bands.h"
#include "ui/background_win.h"
#include "ui/message_box_win.h"

namespace kiln::test {
namespace {

constexpr uint32_t kTop = 0x00F08010;     // blue 0xF0, green 0x80, red 0x10
constexpr uint32_t kBottom = 0x00204060;  // blue 0x20, green 0x40, red 0x60
constexpr COLORREF kCaptionColor = RGB(255, 0, 0);

class BackgroundWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedInstance_ = ModuleInstance;
    savedFrame_ = Frame;
    ModuleInstance = GetModuleHandleA(nullptr);
    WNDCLASSA existing;
    if (!GetClassInfoA(ModuleInstance, kBackgroundClass, &existing)) {
      ASSERT_TRUE(RegisterBackgroundClass());
    }
  }
  void TearDown() override {
    for (HWND window : windows_) DestroyWindow(window);
    Unbind();
    CaptionText[0] = 0;
    ModuleInstance = savedInstance_;
    Frame = savedFrame_;
  }
  void Bind(uint32_t textColor) {
    image_ = WriteImage(ImageSpec());
    HeaderOf(image_).backgroundTopColor = kTop;
    HeaderOf(image_).backgroundBottomColor = kBottom;
    HeaderOf(image_).backgroundTextColor = textColor;
    ASSERT_TRUE(BindForTest(image_));
  }
  // A shown background window of `width` x `height` at the screen's corner,
  // painted.
  HWND Show(int width, int height) {
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, kBackgroundClass, nullptr, WS_POPUP, 0, 0,
                                  width, height, nullptr, nullptr, ModuleInstance, nullptr);
    EXPECT_NE(window, nullptr);
    if (!window) return nullptr;
    windows_.push_back(window);
    ShowWindow(window, SW_SHOWNA);
    UpdateWindow(window);
    return window;
  }
  static std::vector<COLORREF> Row(HWND window, int y, int width) {
    HDC dc = GetDC(window);
    std::vector<COLORREF> row;
    for (int x = 0; x < width; ++x) row.push_back(GetPixel(dc, x, y));
    ReleaseDC(window, dc);
    return row;
  }
  static bool CanShowWindows() {
    HWND probe =
        CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (probe) DestroyWindow(probe);
    return probe != nullptr;
  }

  std::vector<uint8_t> image_;
  std::vector<HWND> windows_;
  HINSTANCE savedInstance_ = nullptr;
  FrameState savedFrame_ = Frame;
};

TEST_F(BackgroundWindowTest, CreatedOverTheWorkAreaAsAHiddenToolWindow) {
  if (!CanShowWindows()) GTEST_SKIP() << "needs an X display";
  HWND window = CreateBackgroundWindow();
  ASSERT_NE(window, nullptr);
  windows_.push_back(window);
  char className[16];
  GetClassNameA(window, className, sizeof className);
  EXPECT_STREQ(className, "_Qb");
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_POPUP);
  RECT work, placed;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(window, &placed);
  EXPECT_TRUE(EqualRect(&work, &placed));
}

TEST_F(BackgroundWindowTest, PaintsSixHundredPixelsInOneHundredFiftyBands) {
  if (!CanShowWindows()) GTEST_SKIP() << "needs an X display";
  Bind(0xFFFFFFFF);
  lstrcpyA(CaptionText, "Caption that is not painted");
  const int width = 64, height = 600;
  HWND window = Show(width, height);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Row(window, 0, 1)[0], kTop);
  for (int band = 0; band < 150; ++band) {
    const int y = band * 4;
    const COLORREF expected = BandColor(kTop, kBottom, y, height);
    // Both rows of the band, across the whole width: no caption anywhere.
    for (int row : {y, y + 3}) {
      std::vector<COLORREF> pixels = Row(window, row, width);
      for (int x = 0; x < width; ++x) ASSERT_EQ(pixels[size_t(x)], expected) << x << "," << row;
    }
  }
  // The last band, as each channel works out: (top x 4 + bottom x 596) / 600.
  const COLORREF last = RGB((0x10 * 4 + 0x60 * 596) / 600, (0x80 * 4 + 0x40 * 596) / 600,
                            (0xF0 * 4 + 0x20 * 596) / 600);
  EXPECT_EQ(Row(window, 596, 1)[0], last);
}

TEST_F(BackgroundWindowTest, CaptionIsDrawnFromSixteenEight) {
  if (!CanShowWindows()) GTEST_SKIP() << "needs an X display";
  Bind(kCaptionColor);
  lstrcpyA(CaptionText, "MMMMMMMM");
  const int width = 300, height = 100;
  HWND window = Show(width, height);
  ASSERT_NE(window, nullptr);
  int inside = 0, outside = 0;
  for (int y = 0; y < height; ++y) {
    std::vector<COLORREF> pixels = Row(window, y, width);
    for (int x = 0; x < width; ++x) {
      if (pixels[size_t(x)] != kCaptionColor) continue;
      if (x >= 16 && y >= 8) {
        ++inside;
      } else {
        ++outside;
      }
    }
  }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}

TEST_F(BackgroundWindowTest, StaysInactiveDirectlyBelowTheFrame) {
  if (!CanShowWindows()) GTEST_SKIP() << "needs an X display";
  Bind(0xFFFFFFFF);
  HWND frame = CreateWindowExA(0, "STATIC", "frame", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50,
                               200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  windows_.push_back(frame);
  HWND background = Show(400, 300);
  ASSERT_NE(background, nullptr);
  SetForegroundWindow(frame);
  Frame.frameWindow = frame;
  // Asked to the top and to activate, it goes below the frame instead.
  SetWindowPos(background, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(frame, GW_HWNDNEXT), background);
  EXPECT_EQ(GetForegroundWindow(), frame);
  SetWindowPos(background, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(GetWindow(frame, GW_HWNDNEXT), background);
  EXPECT_NE(GetActiveWindow(), background);
}

}  // namespace
}  // namespace kiln::test
