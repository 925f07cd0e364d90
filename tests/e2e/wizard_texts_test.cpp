// What the wizard shows: a Chinese installer under code page 936, the
// detail list copied through its context menu, and the window
// instructions' effects on the running frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/default_language.h"
#include "tests/e2e/wizard_support.h"

namespace kiln::e2e {
namespace {

// A Simplified Chinese table: the built-in texts with the ones the test
// reads in Chinese, and five more from number 36 on.
std::string ChineseLanguage() {
  std::vector<std::string> strings = builder::DefaultLanguageStrings();
  strings[0] = "安装向导";
  strings[1] = "测试安装";
  strings[21] = "解压: ";
  strings.insert(strings.end(), {"上一步", "下一步", "取消", "正在安装", "正在复制"});
  std::string toml = "[[language]]\nid = 2052\nstrings = [";
  for (const std::string& text : strings) {
    toml += '"';
    for (char c : text) toml += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    toml += "\", ";
  }
  return toml + "]\n";
}

// The frame and the install page show the language table's texts in code
// page 936: caption, branding line, buttons, page text and detail lines.
// The driver's own arguments are UTF-8 on the Unix side, which wine hands
// it in code page 936.
TEST_F(Wizard, ChineseTextsUnderCodePage936) {
  options_.chineseLocale = true;
  language_ = ChineseLanguage();
  const std::string code =
      "section:\n"
      "  log_text \"$(L:40)\"\n"
      "  create_dir \"$INSTDIR\" 1\n"
      "  extract_file 0 \"payload.txt\" payload\n" +
      HoldUntilReleased("hold") + "  return\n";
  Start("chinese", code, "",
        Page("instfiles", "$(L:39)",
             "back_text = \"$(L:36)\"\nnext_text = \"$(L:37)\"\ncancel_text = \"$(L:38)\"\n"
             "flags = [\"back_visible\", \"cancel_enabled\"]\n") +
            "[[record]]\nname = \"payload\"\ntext = \"x\"\n",
        "flags = [\"details_shown\"]\n");
  std::vector<std::string> seen =
      Drive({"wait-frame 60000", "title", "text 1028", "text 3", "text 1", "text 2",
             "wait-text page:1006 \"解压: payload.txt\" 20000", "list page:1016"});
  EXPECT_EQ(seen, (std::vector<std::string>{
                      InCodePage936("测试安装: 正在安装"), InCodePage936("安装向导"),
                      InCodePage936("上一步"), InCodePage936("下一步"), InCodePage936("取消"),
                      "item: " + InCodePage936("正在复制"), "item: Output folder: C:\\KilnWizard",
                      "item: " + InCodePage936("解压: payload.txt")}));
  Release();
  EXPECT_EQ(Finish(), 0);
}

// A right click on the detail list opens its menu; its one item puts every
// line on the clipboard, each ended by CR LF. The custom page after the
// install keeps the finished install page on show, its bar at the end.
TEST_F(Wizard, DetailsCopiedThroughTheContextMenu) {
  Start("clipboard", "section:\n  log_text \"alpha\"\n  log_text \"beta two\"\n  return\n", "",
        Page("instfiles", "Installing", "params = [\"Details\", \"Completed\"]\n") +
            Page("custom", "Done"),
        "flags = [\"details_shown\"]\n");
  std::vector<std::string> seen = Drive({"wait-frame 60000", "wait-state page:1016 visible 10000",
                                         "wait-text page:1006 Completed 20000",
                                         "progress page:1004", "list page:1016", "rect page:1016"});
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0], "30000 0 30000") << "the bar reaches its end";
  seen.erase(seen.begin());
  EXPECT_EQ(seen[0], "item: alpha");
  EXPECT_EQ(seen[1], "item: beta two");
  std::string expected;
  for (size_t i = 0; i < 3; ++i) expected += seen[i].substr(6) + "\\r\\n";
  int left = 0, top = 0, right = 0, bottom = 0;
  ASSERT_EQ(sscanf(seen[3].c_str(), "%d %d %d %d", &left, &top, &right, &bottom), 4) << seen[3];

  const std::string frame = WaitForWindow("Wizard Test Setup: Done", 10);
  ASSERT_FALSE(frame.empty());
  RunCommand("xdotool mousemove " + std::to_string((left + right) / 2) + " " +
             std::to_string((top + bottom) / 2) + " click 3");
  Drive({"wait-menu 10000"});
  SendKey(frame, "Down Return");
  Drive({"wait-clipboard \"" + expected + "\" 10000", "wait-frame 5000", "click 2",
         "wait-gone 10000"});
  EXPECT_EQ(Finish(), 1);
}

// The window instructions act on the running wizard: a page's show code
// retitles the frame's header, disables Back, hides the line under the
// buttons, finds the page dialog and measures its text through a message.
TEST_F(Wizard, WindowInstructionsChangeTheRunningWizard) {
  const std::string code =
      "show:\n"
      "  get_dlg_item $1 $HWNDPARENT 1037\n"
      "  send_message none $1 12 0 \"Header text\" 2\n"  // WM_SETTEXT, p4 a text
      "  get_dlg_item $2 $HWNDPARENT 3\n"
      "  show_window $2 0 0 1\n"  // EnableWindow(Back, FALSE)
      "  get_dlg_item $3 $HWNDPARENT 1256\n"
      "  show_window $3 0 0 0\n"  // ShowWindow(SW_HIDE)
      "  find_window $4 \"#32770\" \"\" $HWNDPARENT 0 0\n"
      "  is_window $4 found 0\n" +
      Note("no-page") +
      "  return\n"
      "found:\n"
      "  get_dlg_item $5 $4 1006\n"
      "  send_message $7 $5 14 0 0 0\n" +  // WM_GETTEXTLENGTH
      Note("length=$7") +
      "  return\nsection:\n  return\n";
  Start("window-ops", code, "",
        Page("confirm", "Second",
             "show = \"show\"\nflags = [\"next_enabled\", \"cancel_enabled\", \"back_visible\", "
             "\"back_enabled\"]\n"));
  std::vector<std::string> seen =
      Drive({"wait-frame 60000", "wait-text 1037 \"Header text\" 10000", "state 3", "state 1256",
             "state 1", "click 2", "wait-gone 10000"});
  EXPECT_EQ(seen, (std::vector<std::string>{"disabled visible", "enabled hidden",
                                            "enabled visible focused"}));
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(Notes(), "length=6 ");
}

}  // namespace
}  // namespace kiln::e2e
