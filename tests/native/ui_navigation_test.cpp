// The wizard's page navigation against a recording stand-in for the
// frame's windows: which page codes and callbacks run, which pages are
// skipped, shown or left, and how and when the wizard ends.
#include "ui/navigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "script/frame_state.h"
#include "script/runner_system.h"
#include "tests/native/runner_script.h"

namespace kiln::test {
namespace {

std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// Page i's dialog "exists" as the address of this array's element i + 1.
char PageWindows[16];
// Pages whose dialog cannot be created.
bool CreationFails[16];

int IndexOf(const PageRecord& page) {
  return int(&page - reinterpret_cast<const PageRecord*>(Blocks[BLOCK_PAGES].address));
}

void Record(const std::string& event) { Events().push_back(event); }

WizardWindows RecordingWindows() {
  WizardWindows windows;
  windows.notifyPage = [](uint32_t message, intptr_t wParam, intptr_t lParam) {
    if (!Frame.pageWindow) return;
    const char* name = message == WM_WIZ_PAGE_SHOWN     ? "shown"
                       : message == WM_WIZ_PAGE_LEAVING ? "leaving"
                       : message == WM_WIZ_REFRESH      ? "refresh"
                                                        : "other";
    Record(std::string(name) +
           (wParam || lParam ? "(" + std::to_string(wParam) + "," + std::to_string(lParam) + ")"
                             : ""));
  };
  windows.presentPage = [](const PageRecord& page, uint32_t flags) {
    Record("present " + std::to_string(IndexOf(page)) + " flags " + std::to_string(flags));
  };
  windows.destroyPage = [] {};
  windows.createPage = [](PageRecord* page) {
    int i = IndexOf(*page);
    Frame.pageWindow = CreationFails[i] ? nullptr : &PageWindows[i + 1];
    Record("create " + std::to_string(i));
    return !CreationFails[i];
  };
  windows.showPage = [] { Record("show"); };
  // SendMessageA from the interface thread runs the frame's handler at once.
  windows.sendNavigate = [](int32_t step) { NavigateWizard(step); };
  windows.showFrame = [] { Record("frame shown"); };
  windows.endFrame = [](int32_t result) {
    Frame.frameWindow = nullptr;
    Record("end " + std::to_string(result));
  };
  return windows;
}

class Navigation : public ScriptRun {
 protected:
  void SetUp() override {
    ScriptRun::SetUp();
    Events().clear();
    for (bool& fails : CreationFails) fails = false;
    // Zero-filled, as the stub's state starts: StartWizard itself puts the
    // frame before the first page.
    Frame = FrameState{0, 0, 0, 0, 0, &frame_, nullptr, nullptr, nullptr, nullptr};
    WizardUi = RecordingWindows();
  }
  void TearDown() override {
    Frame = FrameState{};
    ScriptRun::TearDown();
  }

  // Code that appends `name` and a blank to variable 0, then returns or
  // aborts; its code index.
  int32_t Code(const std::string& name, bool aborts = false) {
    int32_t index = Emit(OP_ASSIGN_STRING, {0, S("$0" + name + " ")});
    Emit(aborts ? OP_ABORT : OP_RETURN);
    return index;
  }
  void Callback(int slot, const std::string& name, bool aborts = false) {
    script_.Header().callbacks[slot] = Code(name, aborts);
  }
  size_t AddPage(PageKind kind = PAGE_CONFIRM, int32_t dialogId = 107) {
    return script_.AddPage(builder::ScriptBuilder::DefaultPage(kind, dialogId));
  }
  // A page whose pre, show and leave codes record "preN", "showN", "leaveN".
  size_t AddRecordedPage(PageKind kind = PAGE_CONFIRM, int32_t dialogId = 107) {
    size_t i = AddPage(kind, dialogId);
    std::string n = std::to_string(i);
    PageRecord& page = script_.Page(i);
    page.preCode = Code("pre" + n);
    page.showCode = Code("show" + n);
    page.leaveCode = Code("leave" + n);
    return i;
  }
  void Start() {
    Load();
    StartWizard();
  }
  // Code runs since the last call, and the window events.
  std::string Codes() {
    std::string codes = Var(0);
    SetVar(0, "");
    return codes;
  }
  std::vector<std::string> Take() {
    std::vector<std::string> events = Events();
    Events().clear();
    return events;
  }

  char frame_ = 0;
};

using Strings = std::vector<std::string>;
const std::string kAll =
    std::to_string(PF_NEXT_ENABLED | PF_CANCEL_ENABLED | PF_BACK_VISIBLE | PF_BACK_ENABLED);

TEST_F(Navigation, NoPagesEndsAtOnceWithTheSuccessCallbackAndNeverShows) {
  Callback(CB_GUI_INIT, "init");
  Callback(CB_SUCCESS, "success");
  Start();
  EXPECT_EQ(Codes(), "init success ");
  EXPECT_EQ(Take(), (Strings{"end 0"}));
  EXPECT_EQ(Frame.firstShown, 0);
  EXPECT_EQ(Frame.currentPage, 0);
}

TEST_F(Navigation, ForwardAndBackThroughThePages) {
  Callback(CB_SUCCESS, "success");
  AddRecordedPage();
  AddRecordedPage();
  Start();
  EXPECT_EQ(Codes(), "pre0 show0 ");
  EXPECT_EQ(Take(),
            (Strings{"present 0 flags " + kAll, "create 0", "show", "shown", "frame shown"}));

  RequestPageStep(1);
  EXPECT_EQ(Codes(), "leave0 pre1 show1 ");
  EXPECT_EQ(Take(), (Strings{"leaving", "present 1 flags " + kAll, "create 1", "show", "shown"}))
      << "the frame is shown once";

  RequestPageStep(-1);  // Back runs no leave code
  EXPECT_EQ(Codes(), "pre0 show0 ");
  EXPECT_EQ(Frame.currentPage, 0);
  Take();

  RequestPageStep(1);
  RequestPageStep(1);
  EXPECT_EQ(Codes(), "leave0 pre1 show1 leave1 success ");
  EXPECT_EQ(Take().back(), "end 0");
}

TEST_F(Navigation, SkippedPagesAndARefusedLeave) {
  AddRecordedPage();                                              // 0
  script_.Page(AddRecordedPage()).preCode = Code("skip1", true);  // 1: pre aborts
  AddRecordedPage(PAGE_CONFIRM, 0);                               // 2: no dialog after pre
  size_t last = AddRecordedPage();                                // 3
  script_.Page(last).leaveCode = Code("refuse3", true);
  Start();
  Codes();
  Take();

  RequestPageStep(1);
  EXPECT_EQ(Codes(), "leave0 skip1 pre2 pre3 show3 ");
  EXPECT_EQ(Frame.currentPage, 3);
  Take();

  RequestPageStep(1);  // the leave code aborts: the wizard stays
  EXPECT_EQ(Codes(), "refuse3 ");
  EXPECT_EQ(Take(), (Strings{"refresh(0,1)"}));
  EXPECT_EQ(Frame.currentPage, 3);

  RequestPageStep(-1);  // back over both skipped pages
  EXPECT_EQ(Codes(), "pre2 skip1 pre0 show0 ");
  EXPECT_EQ(Frame.currentPage, 0);
}

TEST_F(Navigation, AStepOfTwoSkipsAPageWithoutTheLeaveCode) {
  AddRecordedPage();
  AddRecordedPage();
  AddRecordedPage();
  Start();
  Codes();
  RequestPageStep(2);
  EXPECT_EQ(Codes(), "pre2 show2 ");
  EXPECT_EQ(Frame.currentPage, 2);
}

TEST_F(Navigation, BackBeforeTheFirstPageEndsTheWizard) {
  Callback(CB_SUCCESS, "success");
  script_.Page(AddRecordedPage()).preCode = Code("skip0", true);
  AddRecordedPage();
  Start();
  EXPECT_EQ(Codes(), "skip0 pre1 show1 ");
  Take();
  EXPECT_TRUE(HandleFrameButton(3)) << "Back on page 1 is a step, though page 0 is skipped";
  EXPECT_EQ(Codes(), "skip0 ");
  EXPECT_EQ(Take().back(), "end 0");
  EXPECT_EQ(Frame.currentPage, -1);
}

TEST_F(Navigation, BackOnTheFirstPageIsThePagesOwnCommand) {
  AddRecordedPage();
  Start();
  EXPECT_FALSE(HandleFrameButton(3));
  EXPECT_FALSE(HandleFrameButton(1027));
  EXPECT_EQ(Frame.currentPage, 0);
}

TEST_F(Navigation, CancelRefusedOrConfirmedAndQuitNeverSucceeds) {
  Callback(CB_SUCCESS, "success");
  Callback(CB_CANCEL, "cancel", true);
  AddRecordedPage();
  AddRecordedPage();
  Start();
  Codes();
  Take();
  EXPECT_TRUE(HandleFrameButton(2));  // the cancel callback aborts: refused
  EXPECT_EQ(Codes(), "cancel ");
  EXPECT_EQ(Take(), Strings{});
  EXPECT_EQ(Frame.quitCounter, 0);

  script_.Header().callbacks[CB_CANCEL] = -1;  // no callback: confirmed
  image_.clear();
  Load();
  EXPECT_TRUE(HandleFrameButton(2));
  EXPECT_EQ(Frame.resultCode, 1);
  EXPECT_EQ(Codes(), "") << "no success callback on a quit";
  EXPECT_EQ(Take(), (Strings{"leaving", "end 1"}));
}

TEST_F(Navigation, AfterAFailedInstallOnlyCancelIsLeftAndEndsWithTwo) {
  Callback(CB_FAILURE, "failure");
  AddRecordedPage();
  AddRecordedPage();
  Start();
  Take();
  RuntimeFlags[RF_ABORTED] = 1;
  RequestPageStep(1);
  const uint32_t expected = PF_CANCEL_ENABLED | PF_BACK_VISIBLE;
  EXPECT_EQ(Take()[1], "present 1 flags " + std::to_string(expected));
  EXPECT_EQ(EffectiveFlags(PF_NEXT_ENABLED | PF_BACK_ENABLED, true), uint32_t(PF_CANCEL_ENABLED));
  Codes();
  EXPECT_TRUE(HandleFrameButton(2));
  EXPECT_EQ(Codes(), "failure ");
  EXPECT_EQ(Frame.resultCode, 2);
  EXPECT_EQ(Take().back(), "end 2");
}

TEST_F(Navigation, CustomPagesKeepTheWindowOrArePassedOver) {
  AddRecordedPage();
  size_t custom = AddRecordedPage(PAGE_CUSTOM, -1);
  AddRecordedPage();
  Start();
  Codes();
  Take();
  RequestPageStep(1);
  EXPECT_EQ(Codes(), "leave0 pre1 ");
  EXPECT_EQ(Frame.currentPage, int32_t(custom));
  EXPECT_EQ(Take(), (Strings{"leaving", "present 1 flags " + kAll})) << "no window made or lost";

  RequestPageStep(-1);
  RuntimeFlags[RF_AUTO_CLOSE] = 1;
  Codes();
  RequestPageStep(1);
  EXPECT_EQ(Codes(), "leave0 pre1 pre2 show2 ") << "passed over with autoClose";
}

// A page whose dialog is missing or cannot be created leaves no page window
// to show the frame: the frame shows itself anyway, so that Back and Cancel
// stay within reach instead of an invisible wizard waiting forever.
TEST_F(Navigation, PagesWithoutADialogAndFailedDialogsStillShowTheFrame) {
  AddRecordedPage(PAGE_CONFIRM, -1);
  AddRecordedPage();
  Start();
  EXPECT_EQ(Codes(), "pre0 ");
  EXPECT_EQ(Frame.firstShown, 1);
  EXPECT_NE(std::find(Events().begin(), Events().end(), "frame shown"), Events().end());

  NewScript();
  Events().clear();
  WizardUi = RecordingWindows();
  Frame = FrameState{0, 0, 0, 0, 0, &frame_, nullptr, nullptr, nullptr, nullptr};
  AddRecordedPage();
  AddRecordedPage();
  CreationFails[0] = true;
  Start();
  EXPECT_EQ(Codes(), "pre0 ") << "no show code without a dialog";
  EXPECT_EQ(Frame.pageWindow, nullptr);
  EXPECT_EQ(Frame.firstShown, 1);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "frame shown"), 1);
  RequestPageStep(1);
  EXPECT_EQ(Codes(), "leave0 pre1 show1 ") << "Next still leads on";
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "frame shown"), 1) << "shown once";
}

TEST_F(Navigation, AQuitFromTheShowCodeStopsBeforeTheShow) {
  Callback(CB_SUCCESS, "success");
  size_t page = AddRecordedPage();
  int32_t quit = Emit(OP_QUIT);
  script_.Page(page).showCode = quit;
  System.quit = [] { ++Frame.quitCounter; };
  Start();
  EXPECT_EQ(Take(), (Strings{"present 0 flags " + kAll, "create 0"}));
  EXPECT_EQ(Frame.firstShown, 0);
  EXPECT_EQ(Codes(), "pre0 ");
  RequestPageStep(1);  // any step now ends the wizard
  EXPECT_EQ(Codes(), "leave0 success ");
  Strings events = Take();
  EXPECT_NE(std::find(events.begin(), events.end(), "end 0"), events.end());
}

}  // namespace
}  // namespace kiln::test
