// Window instructions that change the wizard's look: a bitmap into a
// static control of the frame, and fonts.
#include <windows.h>

#include "script/ops_window.h"
#include "script/window_params_win.h"

namespace kiln {

namespace {

// The one font record of the font instruction. Only height, weight,
// italic, underline, strike-out, character set and face are ever set;
// every other field stays 0.
LOGFONTA FontRecord;

constexpr int kPointsPerInch = 72;

}  // namespace

// OP_SET_IMAGE: load bitmap file text p0 into control raw p1 of the frame,
// scaled to the control when raw p2 is 1, at its own size when it is 0.
// The control's previous bitmap is deleted; a file that does not load
// leaves the control without one.
int32_t OpSetImage(Operation& op) {
  HWND frame = FrameWindow();
  HWND control = frame ? GetDlgItem(frame, op.Raw(1)) : nullptr;
  if (!control) return 0;
  RECT area;
  GetClientRect(control, &area);
  int scale = op.Raw(2);
  HANDLE image = LoadImageA(nullptr, op.Text(0, 0), IMAGE_BITMAP, area.right * scale,
                            area.bottom * scale, LR_LOADFROMFILE);
  LRESULT previous =
      SendMessageA(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
  if (previous) DeleteObject(reinterpret_cast<HGDIOBJ>(previous));
  return 0;
}

// OP_CREATE_FONT: variable p0 = a new font of face text p1, integer p2
// points at the frame's resolution, weight integer p3, and raw p4's bits
// 1 italic, 2 underline, 4 strike-out. The fonts live to the end of the
// process: the controls a script gives them to keep using them.
int32_t OpCreateFont(Operation& op) {
  HWND frame = FrameWindow();
  HDC dc = GetDC(frame);
  int dotsPerInch = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(frame, dc);
  FontRecord.lfHeight = -MulDiv(op.Int(2), dotsPerInch, kPointsPerInch);
  FontRecord.lfWeight = op.Int(3);
  uint32_t style = uint32_t(op.Raw(4));
  FontRecord.lfItalic = BYTE(style & 1);
  FontRecord.lfUnderline = BYTE(style & 2);
  FontRecord.lfStrikeOut = BYTE(style & 4);
  FontRecord.lfCharSet = DEFAULT_CHARSET;
  // A longer face name is cut to the record's 31 characters.
  lstrcpynA(FontRecord.lfFaceName, op.Text(1), LF_FACESIZE);
  char* out = OutputVariable(op, 0);
  // Without a variable to hold it, a font would only leak.
  if (out) StoreHandle(out, CreateFontIndirectA(&FontRecord));
  return 0;
}

}  // namespace kiln
