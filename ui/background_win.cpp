#include "ui/background_win.h"

#include <stdint.h>

#include "base/system_helpers_win.h"
#include "format/script_image.h"
#include "script/frame_state.h"
#include "script/script_image.h"
#include "ui/background_bands.h"
#include "ui/message_box_win.h"
#include "ui/wizard_win.h"

namespace kiln {

namespace {

static_assert(sizeof(LOGFONTA) == kLogFontSize, "the background font block is one LOGFONTA");

constexpr uint32_t kNoColor = 0xFFFFFFFF;
constexpr int kCaptionLeft = 16;
constexpr int kCaptionTop = 8;

// The caption in the script's font, in the rectangle from (16, 8) to the
// right edge and the end of the last band. The font is made anew for
// every paint: the script may have changed it.
void PaintCaption(HDC dc, LONG right, LONG bottom) {
  uint32_t color = LoadedHeader->backgroundTextColor;
  const void* record = BlockBytes(BLOCK_BACKGROUND_FONT, 0, kLogFontSize);
  if (color == kNoColor || !record) return;
  HFONT font = CreateFontIndirectA(static_cast<const LOGFONTA*>(record));
  if (!font) return;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  HGDIOBJ previous = SelectObject(dc, font);
  RECT area = {kCaptionLeft, kCaptionTop, right, bottom};
  DrawTextA(dc, CaptionText, -1, &area, DT_NOPREFIX | DT_SINGLELINE);
  SelectObject(dc, previous);
  DeleteObject(font);
}

void PaintBackground(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  int32_t height = client.bottom;
  // Without a script image there is nothing to paint from.
  if (LoadedHeader) {
    uint32_t top = LoadedHeader->backgroundTopColor;
    uint32_t bottom = LoadedHeader->backgroundBottomColor;
    RECT band = {0, 0, client.right, 0};
    for (int32_t i = 0; i < BandCount(height); ++i) {
      band.top = i * kBandHeight;
      band.bottom = band.top + kBandHeight;
      HBRUSH brush = CreateSolidBrush(BandColor(top, bottom, band.top, height));
      FillRect(dc, &band, brush);
      DeleteObject(brush);
    }
    PaintCaption(dc, client.right, BandCount(height) * kBandHeight);
  }
  EndPaint(window, &paint);
}

}  // namespace

LRESULT CALLBACK BackgroundWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_WINDOWPOSCHANGING) {
    // Never active, always directly below the frame (at the top while
    // there is none).
    WINDOWPOS* position = reinterpret_cast<WINDOWPOS*>(lParam);
    position->flags |= SWP_NOACTIVATE;
    position->hwndInsertAfter = static_cast<HWND>(Frame.frameWindow);
  } else if (message == WM_PAINT) {
    PaintBackground(window);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterBackgroundClass() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = BackgroundWindowProc;
  windowClass.hInstance = ModuleInstance;
  windowClass.hIcon = static_cast<HICON>(MainIcon);
  windowClass.lpszClassName = kBackgroundClass;
  return RegisterClassA(&windowClass) != 0;
}

HWND CreateBackgroundWindow() {
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  return CreateWindowExA(WS_EX_TOOLWINDOW, kBackgroundClass, nullptr, WS_POPUP, work.left, work.top,
                         work.right - work.left, work.bottom - work.top, nullptr, nullptr,
                         ModuleInstance, nullptr);
}

}  // namespace kiln
