// The instructions that work on the wizard's controls and frame: fetching
// controls, colour records, bitmaps, fonts, showing and enabling, the
// foreground, the detail list and the frame's redrawing. The frame is a
// window of the test's assigned to Frame.frameWindow.
#include <gtest/gtest.h>

#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "script/script_image.h"
#include "tests/windows/test_paths.h"
#include "tests/windows/window_script.h"
#include "ui/control_colors_win.h"

namespace kiln::test {
namespace {

constexpr int kBitmapId = 1046;

using GetDlgItemOp = WindowScript;

TEST_F(GetDlgItemOp, StoresTheControlsHandleOrZero) {
  HWND dialog = MakeWindow("STATIC", "", 0);
  HWND control = MakeWindow("STATIC", "", WS_VISIBLE, dialog, kBitmapId);
  Set(1, HandleText(dialog));
  Set(2, std::to_string(kBitmapId));
  Run(OP_GET_DLG_ITEM, 9, V(1), V(2));
  EXPECT_EQ(HandleOf(Var(9)), control);
  Set(2, "999");
  Run(OP_GET_DLG_ITEM, 9, V(1), V(2));
  EXPECT_EQ(Var(9), "0");
  EXPECT_EQ(Errors(), 0);
}

class SetCtlColorsOp : public WindowScript {
 protected:
  void SetUp() override {
    colors_ = {{0x00112233, 0, 0, 0, OPAQUE, CC_TEXT}, {0x00445566, 0, 0, 0, TRANSPARENT, CC_TEXT}};
    WindowScript::SetUp();
  }
  // The user-data word of `window` as an address in the colours block.
  static LONG_PTR RecordAt(uint32_t offset) {
    return reinterpret_cast<LONG_PTR>(Blocks[BLOCK_COLORS].address + offset);
  }
};

TEST_F(SetCtlColorsOp, AttachesTheRecordsAddress) {
  HWND label = MakeWindow("STATIC", "text", 0);
  Set(1, HandleText(label));
  Run(OP_SET_CTL_COLORS, V(1), int32_t(sizeof(ControlColors)));
  EXPECT_EQ(GetWindowLongPtrA(label, GWLP_USERDATA), RecordAt(sizeof(ControlColors)));
  EXPECT_EQ(Errors(), 0);
  // The colour message handling finds the record through it.
  HDC dc = CreateCompatibleDC(nullptr);
  ApplyControlColors(WM_CTLCOLORSTATIC, dc, label);
  EXPECT_EQ(GetTextColor(dc), 0x00445566u);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  DeleteDC(dc);
}

TEST_F(SetCtlColorsOp, AnOffsetWithoutAWholeRecordAttachesNothing) {
  // The block runs from its offset to the end of the image: two records
  // and the 60-byte font.
  const uint32_t extent = 2 * sizeof(ControlColors) + kLogFontSize;
  const uint32_t lastWhole = extent - sizeof(ControlColors);
  HWND label = MakeWindow("STATIC", "text", 0);
  Set(1, HandleText(label));
  struct Case {
    uint32_t offset;
    bool attached;
  } cases[] = {{0, true},       {lastWhole, true},   {lastWhole + 1, false},
               {extent, false}, {0xFFFFFFF8, false}, {0x7FFFFFFF, false}};
  for (const Case& c : cases) {
    SetWindowLongPtrA(label, GWLP_USERDATA, 7);
    RuntimeFlags[RF_ERROR_COUNT] = 0;
    Run(OP_SET_CTL_COLORS, V(1), int32_t(c.offset));
    EXPECT_EQ(GetWindowLongPtrA(label, GWLP_USERDATA), c.attached ? RecordAt(c.offset) : 7)
        << c.offset;
    EXPECT_EQ(Errors(), c.attached ? 0 : 1) << c.offset;
  }
}

// A bitmap file of `width` x `height` 24-bit pixels.
bool WriteBitmap(const std::string& path, int width, int height) {
  const int stride = (width * 3 + 3) & ~3;
  std::vector<uint8_t> pixels(size_t(stride * height), 0x80);
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = DWORD(file.bfOffBits + pixels.size());
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(handle, &file, sizeof file, &written, nullptr);
  WriteFile(handle, &info, sizeof info, &written, nullptr);
  WriteFile(handle, pixels.data(), DWORD(pixels.size()), &written, nullptr);
  CloseHandle(handle);
  return true;
}

class SetImageOp : public WindowScript {
 protected:
  void SetUp() override {
    WindowScript::SetUp();
    if (IsSkipped()) return;
    path_ = ScratchPath("image.bmp");
    ASSERT_TRUE(WriteBitmap(path_, 8, 4));
    Frame.frameWindow = MakeWindow("STATIC", "frame", 0, nullptr, 0, 200, 100);
    Set(0, path_);
  }
  void TearDown() override {
    DeleteFileA(path_.c_str());
    WindowScript::TearDown();
  }
  HWND MakeImageControl() {
    return MakeWindow("STATIC", "", WS_VISIBLE | SS_BITMAP, static_cast<HWND>(Frame.frameWindow),
                      kBitmapId, 40, 20);
  }
  static HBITMAP ImageOf(HWND control) {
    return reinterpret_cast<HBITMAP>(SendMessageA(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
  }
  static SIZE SizeOf(HBITMAP bitmap) {
    BITMAP info = {};
    GetObjectA(bitmap, sizeof info, &info);
    return {info.bmWidth, info.bmHeight};
  }
  std::string path_;
};

TEST_F(SetImageOp, ScalesToTheControlOrKeepsTheFilesSize) {
  struct Case {
    int32_t scale;
    LONG width, height;
  } cases[] = {{1, 40, 20}, {0, 8, 4}};
  for (const Case& c : cases) {
    HWND control = MakeImageControl();
    Run(OP_SET_IMAGE, V(0), kBitmapId, c.scale);
    HBITMAP image = ImageOf(control);
    ASSERT_NE(image, nullptr) << c.scale;
    SIZE size = SizeOf(image);
    EXPECT_EQ(size.cx, c.width) << c.scale;
    EXPECT_EQ(size.cy, c.height) << c.scale;
    DestroyWindow(control);
  }
}

TEST_F(SetImageOp, ReplacingDeletesThePreviousBitmap) {
  HWND control = MakeImageControl();
  Run(OP_SET_IMAGE, V(0), kBitmapId, 1);
  HBITMAP first = ImageOf(control);
  ASSERT_EQ(GetObjectType(first), DWORD(OBJ_BITMAP));
  Run(OP_SET_IMAGE, V(0), kBitmapId, 1);
  EXPECT_NE(ImageOf(control), nullptr);
  EXPECT_EQ(GetObjectType(first), 0u) << "the first bitmap is deleted";

  // A file that does not load leaves the control without a bitmap.
  HBITMAP second = ImageOf(control);
  Set(0, path_ + ".missing");
  Run(OP_SET_IMAGE, V(0), kBitmapId, 1);
  EXPECT_EQ(ImageOf(control), nullptr);
  EXPECT_EQ(GetObjectType(second), 0u);
  EXPECT_EQ(Errors(), 0);
}

TEST_F(SetImageOp, NothingHappensWithoutTheFrameOrTheControl) {
  HWND control = MakeImageControl();
  Run(OP_SET_IMAGE, V(0), kBitmapId + 1, 1);
  EXPECT_EQ(ImageOf(control), nullptr);
  Frame.frameWindow = nullptr;
  Run(OP_SET_IMAGE, V(0), kBitmapId, 1);
  EXPECT_EQ(ImageOf(control), nullptr);
}

using CreateFontOp = WindowScript;

TEST_F(CreateFontOp, SetsSizeWeightStyleAndFace) {
  Frame.frameWindow = MakeWindow("STATIC", "frame", 0);
  HDC dc = GetDC(static_cast<HWND>(Frame.frameWindow));
  const int dotsPerInch = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(static_cast<HWND>(Frame.frameWindow), dc);
  struct Case {
    const char* size;
    const char* weight;
    int32_t style;
    const char* face;
    const char* expectedFace;
    bool italic, underline, strikeOut;
  } cases[] = {
      {"9", "700", 5, "Arial", "Arial", true, false, true},
      {"12", "400", 2, "Courier New", "Courier New", false, true, false},
      {"20", "0", 0, "0123456789012345678901234567890123456789", "0123456789012345678901234567890",
       false, false, false},
  };
  for (const Case& c : cases) {
    Set(1, c.face);
    Set(2, c.size);
    Set(3, c.weight);
    Run(OP_CREATE_FONT, 9, V(1), V(2), V(3), c.style);
    HGDIOBJ font = HandleOf(Var(9));
    ASSERT_EQ(GetObjectType(font), DWORD(OBJ_FONT)) << c.face;
    LOGFONTA made = {};
    ASSERT_EQ(GetObjectA(font, sizeof made, &made), int(sizeof made));
    EXPECT_EQ(made.lfHeight, -MulDiv(atoi(c.size), dotsPerInch, 72)) << c.face;
    EXPECT_EQ(made.lfWeight, atoi(c.weight)) << c.face;
    EXPECT_EQ(made.lfItalic != 0, c.italic) << c.face;
    EXPECT_EQ(made.lfUnderline != 0, c.underline) << c.face;
    EXPECT_EQ(made.lfStrikeOut != 0, c.strikeOut) << c.face;
    EXPECT_EQ(made.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(made.lfWidth, 0);
    EXPECT_EQ(made.lfEscapement, 0);
    EXPECT_STREQ(made.lfFaceName, c.expectedFace);
    DeleteObject(font);
  }
  if (dotsPerInch == 96) {
    Set(2, "9");
    Run(OP_CREATE_FONT, 9, V(1), V(2), V(3), 0);
    LOGFONTA made = {};
    GetObjectA(HandleOf(Var(9)), sizeof made, &made);
    EXPECT_EQ(made.lfHeight, -12);
    DeleteObject(HandleOf(Var(9)));
  }
  EXPECT_EQ(Errors(), 0);
}

using ShowWindowOp = WindowScript;

TEST_F(ShowWindowOp, ShowsOrEnablesByMode) {
  struct Case {
    bool visibleBefore, enabledBefore;
    int32_t mode;
    const char* value;
    bool visible, enabled;
  } cases[] = {
      {true, true, 0, "0", false, true},    // SW_HIDE
      {true, true, 1, "0", true, false},    // disabled, not hidden
      {false, false, 0, "8", true, false},  // SW_SHOWNA
      {false, false, 1, "1", false, true},
  };
  for (const Case& c : cases) {
    HWND window = MakeWindow("STATIC", "", c.visibleBefore ? WS_VISIBLE : 0);
    EnableWindow(window, c.enabledBefore);
    Set(1, HandleText(window));
    Set(2, c.value);
    Run(OP_SHOW_WINDOW, V(1), V(2), 0, c.mode);
    EXPECT_EQ(IsWindowVisible(window) != 0, c.visible) << c.mode << "/" << c.value;
    EXPECT_EQ(IsWindowEnabled(window) != 0, c.enabled) << c.mode << "/" << c.value;
  }
}

using BringToFrontOp = WindowScript;

TEST_F(BringToFrontOp, PutsTheFrameInTheForeground) {
  HWND frame = MakeWindow("STATIC", "frame", WS_VISIBLE | WS_CAPTION);
  HWND other = MakeWindow("STATIC", "other", WS_VISIBLE | WS_CAPTION);
  SetForegroundWindow(other);
  ASSERT_EQ(GetForegroundWindow(), other);
  Frame.frameWindow = nullptr;
  Run(OP_BRING_TO_FRONT);
  EXPECT_EQ(GetForegroundWindow(), other) << "no frame, no change";
  Frame.frameWindow = frame;
  Run(OP_BRING_TO_FRONT);
  EXPECT_EQ(GetForegroundWindow(), frame);
}

using ShowDetailsOp = WindowScript;

TEST_F(ShowDetailsOp, ShowsTheListAndHidesTheButtonWithoutMovingTheFocus) {
  HWND frame = MakeWindow("STATIC", "frame", WS_VISIBLE | WS_CAPTION, nullptr, 0, 300, 200);
  HWND edit = MakeWindow("EDIT", "", WS_VISIBLE, frame, 1);
  HWND button = MakeWindow("BUTTON", "Details", WS_VISIBLE, frame, 2);
  HWND list = MakeWindow("LISTBOX", "", 0, frame, 3);
  SetForegroundWindow(frame);
  SetFocus(edit);
  ASSERT_EQ(GetFocus(), edit);
  detailsButton = button;
  detailList = list;
  Run(OP_SHOW_DETAILS, SW_SHOWNA, SW_HIDE);
  EXPECT_TRUE(IsWindowVisible(list));
  EXPECT_FALSE(IsWindowVisible(button));
  EXPECT_EQ(GetFocus(), edit);
}

// A frame stand-in that records the WM_SETREDRAW words and the
// WM_ERASEBKGND messages it gets.
std::vector<WPARAM> Redraws;
int Erases;

LRESULT CALLBACK RecordingFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETREDRAW) Redraws.push_back(wParam);
  if (message == WM_ERASEBKGND) ++Erases;
  return DefWindowProcA(window, message, wParam, lParam);
}

class LockWindowOp : public WindowScript {
 protected:
  void SetUp() override {
    WindowScript::SetUp();
    if (IsSkipped()) return;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = RecordingFrameProc;
    windowClass.lpszClassName = "KilnFrameProbe";
    RegisterClassA(&windowClass);
    Redraws.clear();
    Erases = 0;
  }
  static bool NeedsPaint(HWND window) {
    RECT area;
    return GetUpdateRect(window, &area, FALSE) != 0;
  }
};

TEST_F(LockWindowOp, LockingStopsRedrawAndUnlockingRepaintsWithoutErasing) {
  HWND frame = MakeWindow("KilnFrameProbe", "frame", WS_VISIBLE, nullptr, 0, 200, 100);
  UpdateWindow(frame);
  Frame.frameWindow = frame;
  Frame.firstShown = 1;
  Run(OP_LOCK_WINDOW, 0);
  EXPECT_EQ(Redraws, std::vector<WPARAM>{FALSE});
  EXPECT_FALSE(NeedsPaint(frame));
  Run(OP_LOCK_WINDOW, 1);
  EXPECT_EQ(Redraws, (std::vector<WPARAM>{FALSE, TRUE}));
  EXPECT_TRUE(IsWindowVisible(frame));
  EXPECT_TRUE(NeedsPaint(frame));
  Erases = 0;
  UpdateWindow(frame);
  EXPECT_EQ(Erases, 0);
}

TEST_F(LockWindowOp, UnlockingBeforeTheFirstShowKeepsTheFrameHidden) {
  HWND frame = MakeWindow("KilnFrameProbe", "frame", 0, nullptr, 0, 200, 100);
  Frame.frameWindow = frame;
  Frame.firstShown = 0;
  Run(OP_LOCK_WINDOW, 1);
  EXPECT_EQ(Redraws, std::vector<WPARAM>{FALSE});
  EXPECT_FALSE(IsWindowVisible(frame));
}

}  // namespace
}  // namespace kiln::test
