// The wizard driven as a person would: page order, cancel, failed and
// stopped runs, message boxes, details, custom pages, the background.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/e2e/wizard_support.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

// Next and Back between two pages, a leave code that refuses once, then the
// install run on its page with its progress and detail list; the wizard
// ends by itself after the last page and the install succeeded.
TEST_F(Wizard, WalksThePagesAndInstalls) {
  const std::string code = "gui_init:\n" + Note("init") + "  return\nsuccess:\n" + Note("success") +
                           "  return\npre1:\n" + Note("pre1") + "  return\nleave1:\n" +
                           Note("leave1") +
                           "  return\n"
                           "leave2:\n"
                           "  strcmp $7 \"once\" leave2_ok 0\n"
                           "  assign_string $7 \"once\"\n" +
                           Note("refused") + "  abort \"\"\nleave2_ok:\n" + Note("leave2") +
                           "  return\n"
                           "section:\n"
                           "  log_text \"copying\"\n" +
                           HoldUntilReleased("hold") + Note("section") + "  return\n";
  Start("walk", code, ", gui_init = \"gui_init\", success = \"success\"",
        Page("confirm", "First",
             "pre = \"pre1\"\nleave = \"leave1\"\nparams = [\"Folder:\", \"\", \"\", { var = "
             "\"INSTDIR\" }]\n") +
            Page("confirm", "Second", "leave = \"leave2\"\n") + Page("instfiles", "Installing"));

  std::vector<std::string> first =
      Drive({"wait-frame 60000", "title", "text page:1006", "text page:1029", "text page:1000",
             "text 1", "text 3", "text 2", "state 1"});
  EXPECT_EQ(first, (std::vector<std::string>{"Wizard Test Setup: First", "First",
                                             "Folder:", "C:\\KilnWizard", "Next >", "< Back",
                                             "Cancel", "enabled visible focused"}));

  Drive({"wait-frame 5000", "click 1", "wait-text page:1006 Second 10000", "click 3",
         "wait-text page:1006 First 10000", "click 1", "wait-text page:1006 Second 10000",
         "click 1", "sleep 1000", "text page:1006"});
  std::vector<std::string> installing =
      Drive({"wait-frame 5000", "click 1", "wait-text page:1006 copying 20000", "title",
             "list page:1016", "state 1", "state 2", "state page:1027"});
  EXPECT_EQ(installing, (std::vector<std::string>{"Wizard Test Setup: Installing", "item: copying",
                                                  "disabled visible", "disabled visible",
                                                  "enabled visible focused"}));
  Release();
  EXPECT_EQ(Finish(), 0);
  EXPECT_EQ(Notes(), "init pre1 leave1 pre1 leave1 refused leave2 section success ");
}

// Cancel runs the cancel callback: refused while it aborts, then confirmed,
// which ends the wizard with exit code 1 and no success callback.
TEST_F(Wizard, CancelRefusedThenConfirmed) {
  const std::string code =
      "cancel:\n"
      "  strcmp $7 \"once\" cancel_ok 0\n"
      "  assign_string $7 \"once\"\n" +
      Note("refused") + "  abort \"\"\ncancel_ok:\n" + Note("cancel") + "  return\nsuccess:\n" +
      Note("success") + "  return\nsection:\n" + Note("section") + "  return\n";
  Start("cancel", code, ", cancel = \"cancel\", success = \"success\"",
        Page("confirm", "Only") + Page("instfiles", "Installing"));
  Drive({"wait-frame 60000", "click 2", "sleep 1500", "text page:1006", "click 2",
         "wait-gone 10000"});
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(Notes(), "refused cancel ");
}

// A script without pages runs its success callback and ends without ever
// showing the frame.
TEST_F(Wizard, NoPagesEndsAtOnce) {
  Start("no-pages", "success:\n" + Note("success") + "  return\nsection:\n  return\n",
        ", success = \"success\"", "");
  EXPECT_EQ(Finish(), 0);
  EXPECT_EQ(Notes(), "success ");
}

// A failed install run moves on to the next page with only Cancel usable;
// Cancel then runs the failure callback and ends with 2. A quit requested
// during the run ends the wizard with 2 when the run ends.
TEST_F(Wizard, FailedInstallLeavesOnlyCancel) {
  const std::string code = "failure:\n" + Note("failure") +
                           "  return\nsection:\n  log_text \"working\"\n  sleep 1500\n"
                           "  abort \"failed\"\n";
  Start("failed", code, ", failure = \"failure\"",
        Page("instfiles", "Installing") + Page("confirm", "After"));
  std::vector<std::string> after = Drive(
      {"wait-frame 60000", "wait-text page:1006 After 30000", "state 1", "state 2", "state 3"});
  EXPECT_EQ(after, (std::vector<std::string>{"disabled visible", "enabled visible focused",
                                             "disabled visible"}));
  Drive({"wait-frame 5000", "click 2", "wait-gone 10000"});
  EXPECT_EQ(Finish(), 2);
  EXPECT_EQ(Notes(), "failure ");
}

TEST_F(Wizard, QuitDuringTheInstallEndsWithTwo) {
  const std::string code = "success:\n" + Note("success") +
                           "  return\nsection:\n  log_text \"working\"\n" +
                           HoldUntilReleased("hold") + Note("quit") + "  quit\n";
  Start("quit", code, ", success = \"success\"",
        Page("instfiles", "Installing") + Page("confirm", "After"));
  Drive({"wait-frame 60000", "wait-text page:1006 working 20000"});
  Release();
  EXPECT_EQ(Finish(), 2);
  EXPECT_EQ(Notes(), "quit ");
}

// A message box from the install run appears over the wizard and takes the
// answer clicked in it; a silent run takes the style's silent answer (the
// branch taken leaves a folder of its name beside the installer).
TEST_F(Wizard, MessageBoxAnsweredInTheWizardAndSilently) {
  const std::string code =
      "section:\n"
      "  message_box 0xE00024 \"Go on?\" 6 yes 7 no\n"
      "  return\n"
      "yes:\n"
      "  create_dir \"$EXEDIR\\yes\" 0\n"
      "  return\n"
      "no:\n"
      "  create_dir \"$EXEDIR\\no\" 0\n"
      "  return\n";
  Start("message-box", code, "", Page("instfiles", "Installing"));
  std::vector<std::string> box = Drive(
      {"wait-window \"Wizard Test Setup\" 60000", "text 65535", "click 6", "wait-gone 10000"});
  EXPECT_EQ(box, (std::vector<std::string>{"Go on?"}));
  EXPECT_EQ(Finish(), 0);
  EXPECT_TRUE(fs::exists(dir_ / "yes"));
  EXPECT_FALSE(fs::exists(dir_ / "no"));

  fs::remove(dir_ / "yes");
  RunResult silent = RunWindowsProgram(dir_ / "setup.exe", RunOptions{{"/S"}, {}, 120, false});
  EXPECT_EQ(silent.exitCode, 0);
  EXPECT_TRUE(fs::exists(dir_ / "no"));
  EXPECT_FALSE(fs::exists(dir_ / "yes"));
}

// Closing the wizard while the install runs (Cancel enabled on its page)
// stops the run at its next instruction: nothing after it runs, the
// callbacks after the wizard do, and no cache file is left behind.
TEST_F(Wizard, ClosedMidInstallStopsTheRunAndCleansUp) {
  const fs::path temp = ScratchDir("wizard-mid-install-temp");
  options_.windowsEnvironment = {{"TEMP", WindowsPath(temp)}, {"TMP", WindowsPath(temp)}};
  // The run is released once the frame has gone, and the gui-end callback
  // waits 4 s before it writes the notes: a run still going on beside it
  // would note "after" in that time.
  const std::string code = "section:\n  log_text \"working\"\n  assign_string $6 4000\n" +
                           Note("started") + HoldUntilReleased("hold") + Note("after") +
                           "  return\n";
  Start("mid-install", code, "", Page("instfiles", "Installing", "flags = [\"cancel_enabled\"]\n"));
  Drive({"wait-frame 60000", "wait-text page:1006 working 20000", "click 2", "wait-gone 20000"});
  Release();
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(Notes(), "started ");
  EXPECT_EQ(CountRuntimeTempFiles(temp), 0);
}

// The header's details flags and the show-details instruction decide what
// the install page shows: the details button, or the list in its place.
TEST_F(Wizard, DetailsButtonAndListFollowTheFlags) {
  struct Case {
    const char* name;
    const char* flags;
    const char* extraCode;  // runs before the check
    const char* button;     // the button's and the list's states then
    const char* list;
  } cases[] = {
      {"default", "", "", "visible", "hidden"},
      {"shown", "flags = [\"details_shown\"]", "", "hidden", "visible"},
      {"never", "flags = [\"details_never\"]", "", "hidden", "hidden"},
      // The instruction shows the list but no longer the forgotten button.
      {"never-shown", "flags = [\"details_never\"]", "  show_details 8 5\n", "hidden", "visible"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string code = std::string("section:\n") + c.extraCode + "  log_text \"working\"\n" +
                             HoldUntilReleased("hold") + "  return\n";
    Start(std::string("details-") + c.name, code, "", Page("instfiles", "Installing"), c.flags);
    Drive({"wait-frame 60000", "wait-text page:1006 working 20000",
           std::string("wait-state page:1027 ") + c.button + " 5000",
           std::string("wait-state page:1016 ") + c.list + " 5000"});
    Release();
    EXPECT_EQ(Finish(), 0);
  }
}

// A custom page has no dialog of its own: its pre code installs a window
// (here the frame's hidden control 1044, shown) with WM_WIZ_SET_PAGE_WINDOW,
// which also makes the frame appear; the next page replaces that window.
TEST_F(Wizard, CustomPageShowsTheWindowItsCodeInstalls) {
  const std::string code =
      "custom:\n"
      "  get_dlg_item $1 $HWNDPARENT 1044\n"
      "  show_window $1 5 0 0\n"
      "  send_message none $HWNDPARENT 1037 $1 0 0\n" +
      Note("custom") + "  return\nsection:\n  return\n";
  Start("custom", code, "",
        Page("custom", "Custom", "pre = \"custom\"\n") + Page("confirm", "Next one"));
  std::vector<std::string> seen =
      Drive({"wait-frame 60000", "title", "state 1044", "click 1",
             "wait-text page:1006 \"Next one\" 10000", "click 2", "wait-gone 10000"});
  EXPECT_EQ(seen, (std::vector<std::string>{"Wizard Test Setup: Custom", "enabled visible"}));
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(Notes(), "custom ");
}

// A first page whose dialog template does not exist: the frame shows
// anyway, with that page's caption and buttons, and Next leads on.
TEST_F(Wizard, MissingPageTemplateStillShowsTheFrame) {
  // The builder refuses a dialog id the stub has no template for: the
  // image is changed after it is built.
  adjust_ = [](std::vector<uint8_t>& image) {
    ScriptHeader header;
    memcpy(&header, image.data(), sizeof header);
    const int32_t missing = 999;
    memcpy(image.data() + header.blocks[BLOCK_PAGES].offset + offsetof(PageRecord, dialogId),
           &missing, sizeof missing);
  };
  Start("missing-template", "section:\n  return\n", "",
        Page("confirm", "Missing") + Page("confirm", "Present"));
  std::vector<std::string> seen =
      Drive({"wait-frame 60000", "title", "click 1", "wait-text page:1006 Present 10000", "click 2",
             "wait-gone 10000"});
  EXPECT_EQ(seen, (std::vector<std::string>{"Wizard Test Setup: Missing"}));
  EXPECT_EQ(Finish(), 1);
}

// With a top colour the background window covers the screen behind the
// frame, titled with the installer's caption.
TEST_F(Wizard, BackgroundWindowBehindTheFrame) {
  Start("background", "section:\n  return\n", "", Page("confirm", "Only"),
        "background = { top = 0x800000, bottom = 0x000000 }");
  std::vector<std::string> seen =
      Drive({"wait-frame 60000", "wait-window \"Wizard Test Setup\" 5000", "title",
             "wait-frame 5000", "title", "click 2", "wait-gone 10000"});
  EXPECT_EQ(seen, (std::vector<std::string>{"Wizard Test Setup", "Wizard Test Setup: Only"}));
  EXPECT_EQ(Finish(), 1);
}

}  // namespace
}  // namespace kiln::e2e
