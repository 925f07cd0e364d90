// The components page's decisions: what a click or Space does to a section
// and its group, the state images and tree states, and where an install
// type sits in the combo box.
#include "ui/components_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/script_builder.h"
#include "script/script_image.h"
#include "script/sections.h"
#include "tests/native/script_test_image.h"

namespace kiln {
namespace {

class ComponentsRules : public ::testing::Test {
 protected:
  // Sections of the given flags ("group" / "end" / plain), bound.
  void Bind(const std::vector<uint32_t>& flags, std::vector<int32_t> typeNames = {}) {
    builder::ScriptBuilder script;
    for (uint32_t f : flags) script.AddSection(builder::SectionSpec{"s", 0, 0, f, -1, 0, 0});
    for (size_t t = 0; t < typeNames.size(); ++t)
      script.Header().installTypeNames[t] = typeNames[t] ? script.AddString("type") : 0;
    image_ = script.Build();
    ASSERT_TRUE(ValidateScriptImage(image_.data(), uint32_t(image_.size())));
    ASSERT_TRUE(BindScriptImage(image_.data(), 0));
  }
  void TearDown() override { test::Unbind(); }

  // The selection as a word: S selected, p partial, - neither.
  std::string Selection() {
    std::string out;
    for (uint32_t i = 0; i < SectionCount(); ++i) {
      const uint32_t f = SectionAt(i)->flags;
      out += (f & SF_PARTIAL) ? 'p' : (f & SF_SELECTED) ? 'S' : '-';
    }
    return out;
  }
  bool Toggle(int32_t i) {
    const bool changed = ToggleSection(i);
    RecomputeGroups();
    return changed;
  }

  std::vector<uint8_t> image_;
};

// 0 plain, 1 group start, 2 member, 3 read-only member (selected),
// 4 member, 5 group end.
TEST_F(ComponentsRules, ClicksToggleSectionsAndGroups) {
  Bind({0, SF_GROUP_START, 0, SF_READ_ONLY | SF_SELECTED, 0, SF_GROUP_END});
  RecomputeGroups();
  EXPECT_EQ(Selection(), "-p-S--");

  EXPECT_TRUE(Toggle(0));
  EXPECT_EQ(Selection(), "Sp-S--");
  EXPECT_FALSE(Toggle(3)) << "read-only";
  EXPECT_EQ(Selection(), "Sp-S--");
  EXPECT_FALSE(Toggle(-1));
  EXPECT_FALSE(Toggle(99));

  // A partial group selects every member that can change; with the
  // read-only member selected, the whole group is then selected.
  EXPECT_TRUE(Toggle(1));
  EXPECT_EQ(Selection(), "SSSSS-");
  // Selected as a whole: a click clears what can be cleared, leaving the
  // read-only member, so the group is partial again.
  EXPECT_TRUE(Toggle(1));
  EXPECT_EQ(Selection(), "Sp-S--");
  EXPECT_TRUE(Toggle(2));
  EXPECT_EQ(Selection(), "SpSS--");
}

// A group whose read-only member is unselected stays partial after a click
// that selects the rest: its toggle memory makes the next click clear them.
TEST_F(ComponentsRules, PartialGroupAlternatesThroughItsToggleMemory) {
  Bind({SF_GROUP_START, SF_SELECTED, SF_READ_ONLY, 0, SF_GROUP_END});
  RecomputeGroups();
  EXPECT_EQ(Selection(), "pS---");
  EXPECT_TRUE(Toggle(0));
  EXPECT_EQ(Selection(), "pS-S-") << "all that can change, selected";
  EXPECT_TRUE(Toggle(0));
  EXPECT_EQ(Selection(), "-----") << "partial again, so the memory flips back: all cleared";
  EXPECT_TRUE(Toggle(0));
  EXPECT_EQ(Selection(), "pS-S-");
}

TEST(ComponentsStates, ImagesAndTreeStates) {
  const struct {
    uint32_t flags;
    uint32_t image;
    uint32_t state;
  } cases[] = {
      {0, 1, 0x1000},
      {SF_SELECTED, 2, 0x2000},
      {SF_PARTIAL | SF_SELECTED, 3, 0x3000},
      {SF_READ_ONLY, 4, 0x4000},
      {SF_READ_ONLY | SF_SELECTED, 5, 0x5000},
      {SF_PARTIAL | SF_READ_ONLY, 3, 0x3000},
      {SF_SELECTED | SF_BOLD | SF_EXPANDED, 2, 0x2030},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StateImageOf(c.flags), c.image) << std::hex << c.flags;
    EXPECT_EQ(TreeItemState(c.flags), c.state) << std::hex << c.flags;
    EXPECT_EQ(TreeItemState(c.flags) & ~kTreeStateMask, 0u);
  }
}

TEST_F(ComponentsRules, ComboPositionsCountTheDefinedTypesBelow) {
  // Types 0 and 2 defined; 1 not; the custom type (32) not.
  Bind({0}, {1, 0, 1});
  EXPECT_TRUE(HaveFixedInstallTypes());
  EXPECT_TRUE(InstallTypeDefined(2));
  EXPECT_FALSE(InstallTypeDefined(1));
  EXPECT_FALSE(InstallTypeDefined(33));
  EXPECT_EQ(ComboPositionOf(0), 0);
  EXPECT_EQ(ComboPositionOf(2), 1);
  EXPECT_EQ(ComboPositionOf(32), 2) << "past the entries: the combo box shows none";

  test::Unbind();
  std::vector<int32_t> onlyCustom(33, 0);
  onlyCustom[32] = 1;
  Bind({0}, onlyCustom);
  EXPECT_FALSE(HaveFixedInstallTypes());
  EXPECT_EQ(ComboPositionOf(32), 0);
}

}  // namespace
}  // namespace kiln
