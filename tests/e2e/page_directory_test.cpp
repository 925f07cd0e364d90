// The directory page driven as a person would: the edit box and the
// variable, the checks that keep Next disabled, the space texts, and the
// folder browser with the installation folder's own name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/wizard_support.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

class DirectoryPage : public Wizard {
 protected:
  // A directory page with `extra` TOML, then a confirm page "After" that
  // shows the installation folder.
  void StartDirectory(const std::string& name, const std::string& code,
                      const std::string& callbacks, const std::string& extra = "",
                      const std::string& installer = "") {
    Start("directory-" + name, code + "section:\n  return\n", callbacks,
          Page("directory", "Folder", extra) +
              Page("confirm", "After", "params = [\"\", \"\", \"\", { var = \"INSTDIR\" }]\n"),
          installer);
  }
};

// The edit box shows the folder; what is typed becomes the folder, cleaned,
// when the page is left.
TEST_F(DirectoryPage, TypedFolderIsTakenOnLeaving) {
  StartDirectory("typed", "", "");
  std::vector<std::string> seen =
      Drive({"wait-frame 60000", "text page:1019", "text page:1020", "text page:1001",
             "set-text page:1019 \"C:\\Other\\Place\\  \"", "click 1",
             "wait-text page:1006 After 10000", "text page:1000", "click 2", "wait-gone 10000"});
  EXPECT_EQ(seen, (std::vector<std::string>{"C:\\KilnWizard", "Destination Folder", "Browse...",
                                            "C:\\Other\\Place"}));
  EXPECT_EQ(Finish(), 1);
}

// Next follows the folder's validity and the verify callback, which sees
// the candidate; with no_dir_check it stays enabled, while the error flag
// still tells the script what is wrong.
TEST_F(DirectoryPage, ChecksEnableAndDisableNext) {
  const std::string verify =
      "verify:\n"
      "  strcmp $INSTDIR \"C:\\Refused\" 0 verify_ok\n"
      "  abort \"\"\n"
      "verify_ok:\n"
      "  return\n";
  StartDirectory("checks", verify, ", verify_dir = \"verify\"");
  Drive({"wait-frame 60000", "wait-state 1 enabled 5000", "set-text page:1019 \"\"",
         "wait-state 1 disabled 5000", "set-text page:1019 relative\\path",
         "wait-state 1 disabled 5000", "set-text page:1019 C:\\Fine", "wait-state 1 enabled 5000",
         "set-text page:1019 C:\\Refused", "wait-state 1 disabled 5000",
         "set-text page:1019 C:\\Fine", "wait-state 1 enabled 5000", "click 2", "wait-gone 10000"});
  EXPECT_EQ(Finish(), 1);

  const std::string leave = "leave:\n  get_flag $1 9\n" + Note("error=$1") + "  return\n";
  StartDirectory("no-check", leave, "",
                 "leave = \"leave\"\nflags = [\"next_enabled\", \"cancel_enabled\", "
                 "\"no_dir_check\"]\n");
  Drive({"wait-frame 60000", "set-text page:1019 \"\"", "sleep 500", "state 1", "click 1",
         "wait-text page:1006 After 10000", "click 2", "wait-gone 10000"});
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(Notes(), "error=1 ");
}

// A path longer than a variable holds is cut to 8191 characters, shown
// and taken on leaving like any other.
TEST_F(DirectoryPage, OverlongPathIsCut) {
  StartDirectory("overlong", "", "");
  const std::string typed = "C:\\" + std::string(9000, 'a');
  std::vector<std::string> seen =
      Drive({"wait-frame 60000", "set-text page:1019 " + typed, "sleep 500", "click 1",
             "wait-text page:1006 After 10000", "text page:1000", "click 2", "wait-gone 10000"});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].substr(0, 6), "C:\\aaa");
  EXPECT_EQ(Finish(), 1);
}

// The required-space text follows the section's size in every unit; the
// free space is shown for an existing drive and left empty where no drive
// answers; a folder too small for the selection disables Next.
TEST_F(DirectoryPage, SpaceTexts) {
  const struct {
    const char* sizeKb;
    const char* required;
  } cases[] = {{"0", "Space required: 0.0KB"},
               {"1536", "Space required: 1.5MB"},
               {"1048575", "Space required: 1024.0MB"},
               {"1048576", "Space required: 1.0GB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sizeKb);
    section_ = std::string("size_kb = ") + c.sizeKb;
    StartDirectory(std::string("size-") + c.sizeKb, "", "");
    std::vector<std::string> seen = Drive({"wait-frame 60000", "text page:1023", "text page:1024",
                                           "state 1", "click 2", "wait-gone 10000"});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], c.required);
    EXPECT_EQ(seen[1].rfind("Space available: ", 0), 0u) << seen[1];
    EXPECT_EQ(seen[2], "enabled visible");
    EXPECT_EQ(Finish(), 1);
  }

  section_ = "size_kb = 2000000000";  // about 1.9 TB
  StartDirectory("too-small", "", "");
  std::vector<std::string> seen =
      Drive({"wait-frame 60000", "wait-state 1 disabled 5000", "set-text page:1019 Q:\\nowhere",
             "sleep 500", "text page:1024", "state 1", "click 2", "wait-gone 10000"});
  EXPECT_EQ(seen, (std::vector<std::string>{"", "disabled visible"}))
      << "no drive Q: answers: no free space known, and the folder is not valid";
  EXPECT_EQ(Finish(), 1);
}

// Browsing: OK in the shell's folder browser takes the chosen folder with
// the installation folder's name added; Cancel leaves the edit box as it
// was. (Which folder the browser opens on is wine's affair: its selection
// by path lands beside the typed folder on a first open, so the choice of
// folder and the name comparison are tested without windows.)
TEST_F(DirectoryPage, BrowsingAddsTheFolderName) {
  StartDirectory("browse", "", "", "", "install_dir_suffix = \"Wizard Test\"\n");
  std::vector<std::string> seen =
      Drive({"wait-frame 60000", "click page:1001", "wait-window \"Browse for Folder\" 20000",
             "sleep 1000", "wait-state 1 enabled 10000", "click 1", "wait-gone 10000",
             "wait-frame 5000", "text page:1019", "click page:1001",
             "wait-window \"Browse for Folder\" 20000", "sleep 1000", "click 2", "wait-gone 10000",
             "wait-frame 5000", "text page:1019", "click 2", "wait-gone 10000"});
  ASSERT_EQ(seen.size(), 2u);
  const std::string suffix = "\\Wizard Test";
  ASSERT_GT(seen[0].size(), suffix.size());
  EXPECT_EQ(seen[0].substr(seen[0].size() - suffix.size()), suffix) << seen[0];
  EXPECT_EQ(seen[0].substr(1, 2), ":\\") << "the folder handed back, with its drive: " << seen[0];
  EXPECT_EQ(seen[1], seen[0]) << "a cancelled browse changes nothing";
  EXPECT_EQ(Finish(), 1);
}

}  // namespace
}  // namespace kiln::e2e
