// The licence page driven as a person would: the text in its control, Next
// waiting for the accept control in both variants, the choice kept across
// Back and Next, and pages without an accept control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/wizard_support.h"

namespace kiln::e2e {
namespace {

class LicencePage : public Wizard {
 protected:
  // A licence page with `extra` TOML, then a confirm page "After".
  void StartLicence(const std::string& name, const std::string& licence, const std::string& extra) {
    files_["licence.txt"] = licence;
    Start("licence-" + name, "section:\n  return\n", "",
          Page("license", "Licence", "license_file = \"licence.txt\"\n" + extra) +
              Page("confirm", "After"));
  }
};

// The check box: Next waits for it, the tick survives Back, and taking it
// away disables Next again.
TEST_F(LicencePage, CheckBoxGatesNextAndIsRemembered) {
  StartLicence("checkbox", "First line of the terms.", "accept = \"checkbox\"\n");
  std::vector<std::string> seen = Drive(
      {"wait-frame 60000", "text page:1000", "text page:1034", "state 1", "state page:1034",
       "click page:1034", "wait-state 1 enabled 5000", "click 1", "wait-text page:1006 After 10000",
       "click 3", "wait-text page:1006 Licence 10000", "state page:1034", "state 1",
       "click page:1034", "wait-state 1 disabled 5000", "click 2", "wait-gone 10000"});
  EXPECT_EQ(seen, (std::vector<std::string>{"First line of the terms.",
                                            "I accept the terms of the licence agreement",
                                            "disabled visible", "enabled visible unchecked",
                                            "enabled visible checked", "enabled visible"}));
  EXPECT_EQ(Finish(), 1);
}

// The radio buttons: decline is chosen at first; accept enables Next and
// decline disables it again. An RTF licence shows its text, not its markup.
TEST_F(LicencePage, RadioButtonsAndRtf) {
  StartLicence("radio", "{\\rtf1\\ansi Use it {\\b wisely}.\\par Second paragraph.}",
               "accept = \"radio\"\naccept_text = \"Yes\"\ndecline_text = \"No\"\n");
  std::vector<std::string> seen =
      Drive({"wait-frame 60000", "text page:1000", "text page:1034", "text page:1035",
             "state page:1034", "state page:1035", "state 1", "click page:1034",
             "wait-state 1 enabled 5000", "click page:1035", "wait-state 1 disabled 5000",
             "state page:1034", "click 2", "wait-gone 10000"});
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[0].substr(0, 24), "Use it wisely.\\r\\nSecond") << seen[0];
  EXPECT_EQ(
      std::vector<std::string>(seen.begin() + 1, seen.end()),
      (std::vector<std::string>{"Yes", "No", "enabled visible unchecked", "enabled visible checked",
                                "disabled visible", "enabled visible unchecked"}));
  EXPECT_EQ(Finish(), 1);
}

// Without an accept control Next is enabled at once; a plain-text licence
// shows markup literally; Enter in the text acts as Next.
TEST_F(LicencePage, NoAcceptControlAndPlainMarkup) {
  StartLicence("plain", "Text {\\b not bold} stays.", "");
  std::vector<std::string> seen = Drive({"wait-frame 60000", "text page:1000", "state 1", "title"});
  EXPECT_EQ(seen, (std::vector<std::string>{"Text {\\b not bold} stays.", "enabled visible",
                                            "Wizard Test Setup: Licence"}));
  const std::string frame = WaitForWindow("Wizard Test Setup: Licence", 10);
  ASSERT_FALSE(frame.empty());
  SendKey(frame, "Return");
  Drive({"wait-frame 5000", "wait-text page:1006 After 10000", "click 2", "wait-gone 10000"});
  EXPECT_EQ(Finish(), 1);
}

// A licence page without licence data, or with an RTF text the control
// cannot read, shows what the control makes of it and goes on.
TEST_F(LicencePage, MissingOrDamagedLicenceData) {
  Start("licence-none", "section:\n  return\n", "",
        Page("license", "Licence") + Page("confirm", "After"));
  std::vector<std::string> seen =
      Drive({"wait-frame 60000", "text page:1000", "click 1", "wait-text page:1006 After 10000",
             "click 2", "wait-gone 10000"});
  EXPECT_EQ(seen, (std::vector<std::string>{""}));
  EXPECT_EQ(Finish(), 1);

  StartLicence("broken-rtf", "{\\rtf1 cut short {\\b", "");
  Drive({"wait-frame 60000", "text page:1000", "click 1", "wait-text page:1006 After 10000",
         "click 2", "wait-gone 10000"});
  EXPECT_EQ(Finish(), 1);
}

}  // namespace
}  // namespace kiln::e2e
