// The message box instruction's answers and jumps, and finding, sending to
// and testing windows, against real windows made by the tests.
#include <gtest/gtest.h>

#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tests/windows/window_script.h"
#include "ui/message_box_win.h"

namespace kiln::test {
namespace {

constexpr int32_t kJumpP3 = 11;
constexpr int32_t kJumpP5 = 12;

struct ShownBox {
  std::string text;
  uint32_t style = 0;
  int answer = 0;
};
ShownBox Box;

KILN_REGISTER_ARGS int RecordBox(const char* text, uint32_t style) {
  Box.text = text;
  Box.style = style;
  return Box.answer;
}

using MessageBoxOp = WindowScript;

TEST_F(MessageBoxOp, AnswersChooseTheJump) {
  struct Case {
    int answer;
    int32_t p2, p4, result, errors;
  } cases[] = {
      {IDYES, IDYES, IDYES, kJumpP3, 0},  // p2 is compared first
      {IDNO, IDYES, IDNO, kJumpP5, 0},
      {IDCANCEL, IDYES, IDNO, 0, 0},  // neither: the next instruction
      {0, 0, 0, 0, 1},                // a failed box is an error, never an answer
  };
  System.showMessage = RecordBox;
  Set(1, "Go on?");
  const uint32_t style = MB_YESNOCANCEL | MB_ICONQUESTION | (IDNO << kSilentAnswerShift);
  for (const Case& c : cases) {
    RuntimeFlags[RF_ERROR_COUNT] = 0;
    Box = ShownBox();
    Box.answer = c.answer;
    EXPECT_EQ(Run(OP_MESSAGE_BOX, int32_t(style), V(1), c.p2, kJumpP3, c.p4, kJumpP5), c.result)
        << "answer " << c.answer;
    EXPECT_EQ(Errors(), c.errors) << "answer " << c.answer;
    EXPECT_EQ(Box.text, "Go on?");
    EXPECT_EQ(Box.style, style);
  }
}

TEST_F(MessageBoxOp, SilentRunTakesTheStylesAnswer) {
  // The interface's own box, which answers from the style when silent.
  System.showMessage = ShowMessage;
  RuntimeFlags[RF_SILENT] = 1;
  Set(1, "Overwrite?");
  const int32_t answersNo = int32_t(MB_YESNO | (IDNO << kSilentAnswerShift));
  EXPECT_EQ(Run(OP_MESSAGE_BOX, answersNo, V(1), IDYES, kJumpP3, IDNO, kJumpP5), kJumpP5);
  const int32_t answersYes = int32_t(MB_YESNO | (IDYES << kSilentAnswerShift));
  EXPECT_EQ(Run(OP_MESSAGE_BOX, answersYes, V(1), IDYES, kJumpP3, IDNO, kJumpP5), kJumpP3);
  EXPECT_EQ(Errors(), 0);
}

using FindWindowOp = WindowScript;

TEST_F(FindWindowOp, SearchesTheChildrenOfP3AfterP4) {
  HWND parent = MakeWindow("STATIC", "parent", 0);
  HWND one = MakeWindow("STATIC", "one", WS_VISIBLE, parent, 1);
  HWND two = MakeWindow("BUTTON", "two", WS_VISIBLE, parent, 2);
  HWND three = MakeWindow("STATIC", "three", WS_VISIBLE, parent, 3);
  HWND first = GetWindow(parent, GW_CHILD);
  HWND second = GetWindow(first, GW_HWNDNEXT);
  ASSERT_NE(second, nullptr);
  struct Case {
    const char *className, *title;
    HWND after, expected;
  } cases[] = {
      {"", "", nullptr, first},  // empty texts match any window
      {"", "", first, second},
      {"", "three", nullptr, three},
      {"Button", "", nullptr, two},
      {"STATIC", "one", nullptr, one},
      {"STATIC", "two", nullptr, nullptr},
      {"", "one", one, nullptr},
  };
  Set(3, HandleText(parent));
  for (const Case& c : cases) {
    Set(1, c.className);
    Set(2, c.title);
    Set(4, HandleText(c.after));
    Set(9, "unset");
    EXPECT_EQ(Run(OP_FIND_WINDOW, 9, V(1), V(2), V(3), V(4), 0), 0);
    EXPECT_EQ(Var(9), HandleText(c.expected)) << c.className << "/" << c.title;
  }
  EXPECT_EQ(Errors(), 0);
}

TEST_F(FindWindowOp, FindsTopLevelWindowsAndStoresOnlyWithAVariable) {
  HWND window = MakeWindow("STATIC", "Kiln find-window probe", 0);
  Set(1, "");
  Set(2, "Kiln find-window probe");
  Set(3, "0");
  Set(4, "0");
  Run(OP_FIND_WINDOW, 9, V(1), V(2), V(3), V(4), 0);
  EXPECT_EQ(HandleOf(Var(9)), window);
  Set(9, "kept");
  Run(OP_FIND_WINDOW, -1, V(1), V(2), V(3), V(4), 0);
  EXPECT_EQ(Var(9), "kept");
  EXPECT_EQ(Errors(), 0);
}

// A window that records the words of kProbeMessage and answers with
// kProbeAnswer.
constexpr UINT kProbeMessage = WM_USER + 1;
constexpr LRESULT kProbeAnswer = -5;
struct ProbeSeen {
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
ProbeSeen Seen;

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kProbeMessage) return DefWindowProcA(window, message, wParam, lParam);
  Seen.wParam = wParam;
  Seen.lParam = lParam;
  return kProbeAnswer;
}

class SendMessageOp : public WindowScript {
 protected:
  void SetUp() override {
    WindowScript::SetUp();
    if (IsSkipped()) return;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ProbeProc;
    windowClass.lpszClassName = "KilnSendProbe";
    RegisterClassA(&windowClass);
    probe_ = MakeWindow("KilnSendProbe", "", 0);
    Seen = ProbeSeen();
  }
  HWND probe_ = nullptr;
};

TEST_F(SendMessageOp, IntegersAreSignExtendedAndTheResultStored) {
  Set(1, HandleText(probe_));
  Set(2, std::to_string(kProbeMessage));
  Set(3, "-2");
  Set(4, "0x7FFFFFFF");
  EXPECT_EQ(Run(OP_SEND_MESSAGE, 9, V(1), V(2), V(3), V(4), 0), 0);
  EXPECT_EQ(Seen.wParam, WPARAM(intptr_t(-2)));
  EXPECT_EQ(Seen.lParam, LPARAM(0x7FFFFFFF));
  EXPECT_EQ(Var(9), "-5");
  Set(9, "kept");
  Run(OP_SEND_MESSAGE, -1, V(1), V(2), V(3), V(4), 0);
  EXPECT_EQ(Var(9), "kept");
  EXPECT_EQ(Errors(), 0);
}

TEST_F(SendMessageOp, TextWordsAreTheAddressesOfSlotsThreeAndFour) {
  HWND label = MakeWindow("STATIC", "old title", 0);
  Set(1, HandleText(label));
  Set(2, std::to_string(WM_SETTEXT));
  Set(3, "0");
  Set(4, "new title");
  Run(OP_SEND_MESSAGE, 9, V(1), V(2), V(3), V(4), 2);
  char title[64];
  GetWindowTextA(label, title, sizeof title);
  EXPECT_STREQ(title, "new title");
  EXPECT_EQ(Var(9), "1");

  // The receiver writes into slot 4.
  Set(2, std::to_string(WM_GETTEXT));
  Set(3, "100");
  Set(4, "");
  Run(OP_SEND_MESSAGE, 9, V(1), V(2), V(3), V(4), 2);
  EXPECT_STREQ(ParamSlots[4], "new title");
  EXPECT_EQ(Var(9), "9");

  // Both as texts, through a timed send (2000 ms, bit 0), as scripts pass
  // a text to a plug-in's window.
  Set(1, HandleText(probe_));
  Set(2, std::to_string(kProbeMessage));
  Set(3, "first");
  Set(4, "second");
  Run(OP_SEND_MESSAGE, 9, V(1), V(2), V(3), V(4), 0x1F43);
  EXPECT_EQ(Seen.wParam, reinterpret_cast<WPARAM>(ParamSlots[3]));
  EXPECT_EQ(Seen.lParam, reinterpret_cast<LPARAM>(ParamSlots[4]));
  EXPECT_STREQ(ParamSlots[3], "first");
  EXPECT_STREQ(ParamSlots[4], "second");
  EXPECT_EQ(Var(9), "-5");
  EXPECT_EQ(Errors(), 0);
}

// A window whose thread stops answering messages until told to end.
class HungWindow {
 public:
  HungWindow() {
    ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Body, this, 0, nullptr);
    WaitForSingleObject(ready_, 10000);
  }
  ~HungWindow() {
    SetEvent(stop_);
    WaitForSingleObject(thread_, 10000);
    CloseHandle(thread_);
    CloseHandle(stop_);
    CloseHandle(ready_);
  }
  HWND window() const { return window_; }

 private:
  static DWORD WINAPI Body(void* self) {
    HungWindow* hung = static_cast<HungWindow*>(self);
    hung->window_ = CreateWindowExA(0, "STATIC", "hung", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                    nullptr, nullptr);
    SetEvent(hung->ready_);
    WaitForSingleObject(hung->stop_, INFINITE);
    DestroyWindow(hung->window_);
    return 0;
  }
  HANDLE ready_, stop_, thread_;
  HWND window_ = nullptr;
};

TEST_F(SendMessageOp, TimedSendToAWindowThatDoesNotAnswerIsAnError) {
  HungWindow hung;
  ASSERT_NE(hung.window(), nullptr);
  Set(1, HandleText(hung.window()));
  Set(2, std::to_string(kProbeMessage));
  Set(3, "text for nobody");
  Set(4, "0");
  Set(9, "unset");
  const int32_t timeout = 300;
  DWORD start = GetTickCount();
  EXPECT_EQ(Run(OP_SEND_MESSAGE, 9, V(1), V(2), V(3), V(4), timeout << 2 | 1), 0);
  EXPECT_GE(GetTickCount() - start, DWORD(timeout - 50));
  EXPECT_EQ(Errors(), 1);
  EXPECT_EQ(Var(9), "0");

  // A window that answers within the time-out: no error, its result kept.
  Set(1, HandleText(probe_));
  Run(OP_SEND_MESSAGE, 9, V(1), V(2), V(3), V(4), timeout << 2);
  EXPECT_EQ(Errors(), 1);
  EXPECT_EQ(Var(9), "-5");
}

using IsWindowOp = WindowScript;

TEST_F(IsWindowOp, JumpsByWhetherTheHandleIsAWindow) {
  HWND live = MakeWindow("STATIC", "", 0);
  HWND gone =
      CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  struct Case {
    std::string text;
    int32_t result;
  } cases[] = {{HandleText(live), 21}, {HandleText(gone), 22}, {"0", 22}};
  for (const Case& c : cases) {
    Set(1, c.text);
    EXPECT_EQ(Run(OP_IS_WINDOW, V(1), 21, 22), c.result) << c.text;
  }
}

}  // namespace
}  // namespace kiln::test
