// Window instructions: finding windows and sending them messages, the
// wizard's controls, their colour records, and the frame's redrawing.
#include <windows.h>

#include "format/script_image.h"
#include "script/detail_log.h"
#include "script/frame_state.h"
#include "script/ops_window.h"
#include "script/script_image.h"
#include "script/window_params_win.h"

namespace kiln {

namespace {

// Bits of raw p5 of the find and send instructions: p3 (bit 0) or p4
// (bit 1) is the address of its text in its own slot instead of an
// integer, so the receiver may read it or write up to 8192 bytes into it.
constexpr int32_t kP3IsText = 1;
constexpr int32_t kP4IsText = 2;
// The rest of raw p5 of the send instruction, taken arithmetically: the
// time-out in milliseconds, 0 for an untimed send.
constexpr int kTimeoutShift = 2;

// p3 or p4 of the find and send instructions, as a message word.
intptr_t WordParam(Operation& op, int k, int32_t textBit) {
  if (op.Raw(5) & textBit) return reinterpret_cast<intptr_t>(op.Text(k, k));
  return op.Int(k);
}

// Variable raw p0 unless p0 is negative, which stores nothing.
char* OptionalOutput(Operation& op) { return op.Raw(0) >= 0 ? OutputVariable(op, 0) : nullptr; }

}  // namespace

// OP_FIND_WINDOW: the window after p4 among the children of p3 whose class
// is text p1 and title text p2, an empty text matching any.
int32_t OpFindWindow(Operation& op) {
  const char* className = op.Text(1, 0);
  const char* title = op.Text(2, 1);
  HWND parent = reinterpret_cast<HWND>(WordParam(op, 3, kP3IsText));
  HWND after = reinterpret_cast<HWND>(WordParam(op, 4, kP4IsText));
  HWND found =
      FindWindowExA(parent, after, *className ? className : nullptr, *title ? title : nullptr);
  char* out = OptionalOutput(op);
  if (out) StoreHandle(out, found);
  return 0;
}

// OP_SEND_MESSAGE: send message p2 with p3 and p4 to window p1. A timed
// send that fails or runs out of time is an error and stores 0.
int32_t OpSendMessage(Operation& op) {
  HWND window = WindowParam(op, 1);
  UINT message = UINT(op.Int(2));
  WPARAM wParam = WPARAM(WordParam(op, 3, kP3IsText));
  LPARAM lParam = LPARAM(WordParam(op, 4, kP4IsText));
  int32_t timeout = op.Raw(5) >> kTimeoutShift;
  DWORD_PTR result = 0;
  if (timeout != 0) {
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, UINT(timeout),
                             &result)) {
      result = 0;
      op.failed = 1;
    }
  } else {
    result = DWORD_PTR(SendMessageA(window, message, wParam, lParam));
  }
  char* out = OptionalOutput(op);
  if (out) FormatInt(out, int32_t(result));
  return 0;
}

// OP_IS_WINDOW: jump to p1 when integer p0 is a window, else to p2.
int32_t OpIsWindow(Operation& op) { return IsWindow(WindowParam(op, 0)) ? op.Raw(1) : op.Raw(2); }

// OP_GET_DLG_ITEM: variable p0 = control p2 of dialog p1, 0 for none.
int32_t OpGetDlgItem(Operation& op) {
  HWND item = GetDlgItem(WindowParam(op, 1), op.Int(2));
  char* out = OutputVariable(op, 0);
  if (out) StoreHandle(out, item);
  return 0;
}

// OP_SET_CTL_COLORS: attach the colour record at byte offset raw p1 of the
// colours block to window p0, through its user-data word, which has room
// for a 64-bit address. An offset without a whole record behind it inside
// the block is damage of the script: nothing is attached and the
// instruction fails.
int32_t OpSetCtlColors(Operation& op) {
  HWND window = WindowParam(op, 0);
  uint8_t* record = BlockBytes(BLOCK_COLORS, uint32_t(op.Raw(1)), sizeof(ControlColors));
  if (!record) {
    op.failed = 1;
    return 0;
  }
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
  return 0;
}

// OP_SHOW_WINDOW: ShowWindow(p0, integer p1), or with raw p3 non-zero
// EnableWindow(p0, integer p1).
int32_t OpShowWindow(Operation& op) {
  HWND window = WindowParam(op, 0);
  int32_t value = op.Int(1);
  if (op.Raw(3) == 0) {
    ShowWindow(window, value);
  } else {
    EnableWindow(window, value);
  }
  return 0;
}

// OP_BRING_TO_FRONT: the wizard frame to the foreground, when there is one.
int32_t OpBringToFront(Operation&) {
  if (FrameWindow()) SetForegroundWindow(FrameWindow());
  return 0;
}

// OP_SHOW_DETAILS: show command raw p1 to the details button and raw p0 to
// the detail list, each when it exists.
int32_t OpShowDetails(Operation& op) {
  if (detailsButton) ShowWindow(static_cast<HWND>(detailsButton), op.Raw(1));
  if (detailList) ShowWindow(static_cast<HWND>(detailList), op.Raw(0));
  return 0;
}

// OP_LOCK_WINDOW: raw p0 = 0 switches the frame's redrawing off, 1 on and
// repaints it. Until the frame has been shown once, redrawing stays off:
// turning it on would make the hidden frame visible.
int32_t OpLockWindow(Operation& op) {
  HWND frame = FrameWindow();
  // Without a frame, InvalidateRect(null) would repaint every window.
  if (!frame) return 0;
  SendMessageA(frame, WM_SETREDRAW, WPARAM(Frame.firstShown & op.Raw(0)), 0);
  if (op.Raw(0) != 0) InvalidateRect(frame, nullptr, FALSE);
  return 0;
}

}  // namespace kiln
