// The components page driven as a person would: the tree of sections with
// their states, clicks and Space, the install types in the combo box, the
// callbacks, the required space, and the install doing what was chosen.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "tests/e2e/wizard_support.h"

namespace kiln::e2e {
namespace {

// Sections after the fixture's unnamed one (index 0): 1 Core (read-only,
// bold), 2 the group Extras with 3 Docs and 4 Samples, 5 its end, 6 Tools.
// Typical (type 0) is Core and Docs, Full (type 1) everything.
const char kSections[] = R"(
[[section]]
name = "Core"
flags = ["selected", "read_only", "bold"]
install_types = [0, 1]
code = "core"
[[section]]
name = "Extras"
flags = ["group_start", "expanded"]
[[section]]
name = "Docs"
flags = ["selected"]
install_types = [0, 1]
size_kb = 100
code = "docs"
[[section]]
name = "Samples"
install_types = [1]
code = "samples"
[[section]]
name = "-"
flags = ["group_end"]
[[section]]
name = "Tools"
install_types = [1]
size_kb = 2048
code = "tools"
)";

const char kSectionCode[] =
    "core:\n  assign_string $8 \"$8core \"\n  return\n"
    "docs:\n  assign_string $8 \"$8docs \"\n  return\n"
    "samples:\n  assign_string $8 \"$8samples \"\n  return\n"
    "tools:\n  assign_string $8 \"$8tools \"\n  return\n"
    "section:\n  return\n";

class ComponentsPage : public Wizard {
 protected:
  void StartComponents(const std::string& name, const std::string& code,
                       const std::string& callbacks, const std::string& installer) {
    Start(
        "components-" + name, code + kSectionCode, callbacks,
        Page("components", "Components") + Page("instfiles", "Installing") + kSections,
        "install_types = [\"Typical\", \"Full\"]\ncustom_install_type = \"Custom\"\n" + installer);
  }

  // Clicks the tree's n-th item (display order) with the mouse.
  void ClickItem(int n) {
    std::vector<std::string> rect =
        Drive({"wait-frame 5000", "tree-item-rect page:1032 " + std::to_string(n)});
    ASSERT_EQ(rect.size(), 1u);
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_EQ(sscanf(rect[0].c_str(), "%d %d %d %d", &left, &top, &right, &bottom), 4);
    RunCommand("xdotool mousemove " + std::to_string((left + right) / 2) + " " +
               std::to_string((top + bottom) / 2) + " click 1");
  }

  std::vector<std::string> TreeAndType() {
    return Drive(
        {"wait-frame 5000", "sleep 300", "tree page:1032", "text page:1017", "text page:1023"});
  }
};

// Clicks toggle sections and groups, read-only ones stay, the install type
// follows the selection, and the install runs exactly the chosen sections.
TEST_F(ComponentsPage, TreeChoicesDecideTheInstall) {
  StartComponents("tree", "", "", "");
  std::vector<std::string> seen =
      Drive({"wait-frame 60000", "sleep 300", "tree page:1032", "text page:1017", "text page:1023",
             "text page:1021", "state page:1017"});
  EXPECT_EQ(seen,
            (std::vector<std::string>{"item: Core image=5 bold", "item: Extras image=3 expanded",
                                      "item:   Docs image=2", "item:   Samples image=1",
                                      "item: Tools image=1", "Typical", "Space required: 100.0KB",
                                      "Select the type of install:", "enabled visible focused"}));

  ClickItem(4);  // Tools
  EXPECT_EQ(TreeAndType(),
            (std::vector<std::string>{"item: Core image=5 bold", "item: Extras image=3 expanded",
                                      "item:   Docs image=2", "item:   Samples image=1",
                                      "item: Tools image=2", "Custom", "Space required: 2.1MB"}));
  ClickItem(1);  // Extras, partly chosen: all of it
  ClickItem(0);  // Core is read-only
  EXPECT_EQ(TreeAndType(),
            (std::vector<std::string>{"item: Core image=5 bold", "item: Extras image=2 expanded",
                                      "item:   Docs image=2", "item:   Samples image=2",
                                      "item: Tools image=2", "Full", "Space required: 2.1MB"}));
  ClickItem(3);  // Samples off again: the group is partly chosen
  EXPECT_EQ(TreeAndType()[1], "item: Extras image=3 expanded");

  Drive({"wait-frame 5000", "click 1", "wait-gone 30000"});
  EXPECT_EQ(Finish(), 0);
  EXPECT_EQ(Notes(), "core docs tools ");
}

// The combo box applies a type; Space toggles the caret item; the
// selection-change callback runs after each change by the user; the hover
// callback sees the section under the mouse in $0, -1 off the tree, and
// $0 is restored after it.
TEST_F(ComponentsPage, TypesSpaceAndCallbacks) {
  const std::string code =
      "init:\n  assign_string $0 \"kept\"\n  return\n"
      "change:\n  assign_string $8 \"$8change \"\n  return\n"
      "hover:\n  strcmp $0 \"4\" hover_note 0\n  strcmp $0 \"-1\" hover_note 0\n  return\n"
      "hover_note:\n  assign_string $8 \"$8hover$0 \"\n  return\n"
      "cancel:\n  assign_string $8 \"$8cancel:$0 \"\n  return\n";
  RunCommand("xdotool mousemove 0 0");  // away from where the tree will be
  StartComponents("types", code,
                  ", gui_init = \"init\", selection_change = \"change\", hover = \"hover\", "
                  "cancel = \"cancel\"",
                  "");
  Drive({"wait-frame 60000", "wait-text page:1017 Typical 5000"});
  const std::string frame = WaitForWindow("Wizard Test Setup: Components", 10);
  ASSERT_FALSE(frame.empty());
  SendKey(frame, "Down");  // the combo box has the focus: Full
  EXPECT_EQ(TreeAndType(),
            (std::vector<std::string>{"item: Core image=5 bold", "item: Extras image=2 expanded",
                                      "item:   Docs image=2", "item:   Samples image=2",
                                      "item: Tools image=2", "Full", "Space required: 2.1MB"}));
  ClickItem(3);  // Samples: hovered and toggled
  std::vector<std::string> rect = Drive({"wait-frame 5000", "rect page:1006"});
  ASSERT_EQ(rect.size(), 1u);
  int left = 0, top = 0, right = 0, bottom = 0;
  ASSERT_EQ(sscanf(rect[0].c_str(), "%d %d %d %d", &left, &top, &right, &bottom), 4);
  RunCommand("xdotool mousemove " + std::to_string(left + 5) + " " + std::to_string(top + 5));
  SendKey(frame, "space");  // the caret item, Samples, back on
  std::vector<std::string> after = TreeAndType();
  EXPECT_EQ(after[3], "item:   Samples image=2");
  EXPECT_EQ(after[5], "Full");
  Drive({"wait-frame 5000", "click 2", "wait-gone 10000"});
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(Notes(), "change hover4 change hover-1 change cancel:kept ");
}

// With tree_custom_only the tree shows only for the custom type; with
// tree_read_only clicks change nothing.
TEST_F(ComponentsPage, TreeFlags) {
  StartComponents("custom-only", "", "", "flags = [\"tree_custom_only\"]\n");
  Drive({"wait-frame 60000", "wait-text page:1017 Typical 5000", "wait-state page:1032 hidden 5000",
         "wait-state page:1022 hidden 5000"});
  const std::string frame = WaitForWindow("Wizard Test Setup: Components", 10);
  ASSERT_FALSE(frame.empty());
  SendKey(frame, "Down Down");  // Custom
  Drive({"wait-frame 5000", "wait-text page:1017 Custom 5000", "wait-state page:1032 visible 5000",
         "wait-state page:1022 visible 5000", "click 2", "wait-gone 10000"});
  EXPECT_EQ(Finish(), 1);

  StartComponents("read-only", "", "", "flags = [\"tree_read_only\"]\n");
  Drive({"wait-frame 60000", "wait-text page:1017 Typical 5000"});
  ClickItem(4);
  EXPECT_EQ(TreeAndType()[4], "item: Tools image=1");
  Drive({"wait-frame 5000", "click 2", "wait-gone 10000"});
  EXPECT_EQ(Finish(), 1);
}

// Without install types the combo box stays hidden, the texts are the
// page's other pair and the tree has the focus; a long section list fills
// the tree item by item.
TEST_F(ComponentsPage, NoInstallTypesAndManySections) {
  std::string sections;
  for (int i = 0; i < 600; ++i)
    sections += "[[section]]\nname = \"Part " + std::to_string(i) + "\"\n";
  Start("components-many", "section:\n  return\n", "", Page("components", "Components") + sections);
  std::vector<std::string> seen =
      Drive({"wait-frame 60000", "sleep 300", "state page:1017", "text page:1022",
             "state page:1032", "tree page:1032", "click 2", "wait-gone 10000"});
  ASSERT_EQ(seen.size(), 603u);
  EXPECT_EQ(seen[0], "enabled hidden");
  EXPECT_EQ(seen[1], "Select the components to install:");
  EXPECT_EQ(seen[2], "enabled visible focused");
  EXPECT_EQ(seen[3], "item: Part 0 image=1");
  EXPECT_EQ(seen[602], "item: Part 599 image=1");
  EXPECT_EQ(Finish(), 1);
}

}  // namespace
}  // namespace kiln::e2e
