// Images laid out by the builder library are what the runtime accepts, and
// the builder's text syntax expands to the texts it stands for.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "builder/script_builder.h"
#include "script/expand.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "tests/native/script_test_image.h"

namespace kiln {
namespace {

using builder::LanguageSpec;
using builder::ScriptBuilder;
using builder::SectionSpec;

// Fills in for the folder lookup: FOLDER_SYSTEM_DIR gets a fixed path and other codes an empty
// text, so results don't depend on the machine.
void Folders(char* out, uint8_t b1, uint8_t) {
  strcpy(out, b1 == FOLDER_SYSTEM_DIR ? "C:\\windows\\system32" : "");
}

class BuilderImage : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(Variables, 0, sizeof Variables);
    FolderCodeHook = Folders;
  }
  // The hook and the bound image are process-wide, so both are released here, while image_ still
  // exists.
  void TearDown() override {
    FolderCodeHook = nullptr;
    test::Unbind();
  }

  // Validates before binding and stops at the first refusal. `language` is the table's position in
  // the order of AddLanguage, not its language id: 1 selects the German table below, not 1031.
  bool Load(int language) {
    image_ = script_.Build();
    if (!ValidateScriptImage(image_.data(), uint32_t(image_.size()))) return false;
    if (!BindScriptImage(image_.data(), 77)) return false;
    // The string references start behind the table's head, so the head size is skipped.
    LanguageStrings = LanguageTableAt(uint32_t(language)) + kLanguageTableHeadSize;
    return true;
  }
  std::string Expand(int32_t ref) {
    char out[kTextSize];
    return ExpandString(out, ref);
  }

  ScriptBuilder script_;
  std::vector<uint8_t> image_;
};

TEST_F(BuilderImage, IsAcceptedAndExpands) {
  // The second string nests the first. Language string k has the reference -k - 1, so -2 is
  // "$(L:0) of $0", which gives "Setup of Kiln".
  LanguageSpec english{1033, 0, 0, {"Setup", "$(L:0) of $0", "Next >"}};
  LanguageSpec german{1031, 100, 0, {"Installation", "$(L:0) von $0", "Weiter >"}};
  script_.AddLanguage(english);
  script_.AddLanguage(german);
  for (uint32_t flags : {uint32_t(SF_GROUP_START), uint32_t(SF_SELECTED), uint32_t(SF_GROUP_END)})
    script_.AddSection(SectionSpec{"s", 0, 0, flags, -1, 0, 0});
  script_.AddPage(ScriptBuilder::DefaultPage(PAGE_DIRECTORY, 103));
  script_.Emit(1, {0, 0, 0});
  int32_t dir = script_.AddString("$INSTDIR\\bin");
  int32_t sys = script_.AddString("[$SYSDIR]");
  // "$$" stands for one dollar sign. The byte 0xFD introduces a variable code in encoded strings,
  // so a literal one has to survive the builder's encoding.
  int32_t dollars = script_.AddString("$$5 \xFD");

  ASSERT_TRUE(Load(0));
  strcpy(Variables[0], "Kiln");
  // The trailing backslash and space are stripped on expansion, which leaves a single backslash
  // before "bin".
  strcpy(Variables[VAR_INSTALL_DIR], "C:\\Program Files\\Kiln\\ ");
  EXPECT_EQ(Expand(-2), "Setup of Kiln");
  EXPECT_EQ(Expand(dir), "C:\\Program Files\\Kiln\\bin");
  EXPECT_EQ(Expand(sys), "[C:\\windows\\system32]");
  EXPECT_EQ(Expand(dollars), "$5 \xFD");
  EXPECT_EQ(Expand(0), "");
  EXPECT_EQ(Blocks[BLOCK_SECTIONS].count, 3u);

  // Builds the same script again and switches only the language; variable 0 keeps its value.
  ASSERT_TRUE(Load(1));
  EXPECT_EQ(Expand(-2), "Installation von Kiln");
  EXPECT_EQ(Expand(-3), "Weiter >");
}

TEST_F(BuilderImage, DefaultLanguageTableIsAccepted) {
  script_.AddString("$(L:23)");
  ASSERT_TRUE(Load(0));
  EXPECT_GE(LanguageStringCount(), 24u);
  for (uint32_t k = 0; k < LanguageStringCount(); ++k) {
    // k = 0 gives reference -1 and k = 23 gives -24; each must resolve to an address inside the
    // string block.
    const char* text = ResolveStringRef(-int32_t(k) - 1);
    EXPECT_GE(text, reinterpret_cast<const char*>(Blocks[BLOCK_STRINGS].address)) << k;
    EXPECT_LT(text, reinterpret_cast<const char*>(Blocks[BLOCK_STRINGS].address) + StringBlockSize)
        << k;
  }
}

// A page kind names a page procedure or the custom page; any other value
// is damage, refused before a wizard could look a procedure up with it.
TEST_F(BuilderImage, PageKindsOutsideTheTableAreRefused) {
  script_.AddPage(ScriptBuilder::DefaultPage(PAGE_CONFIRM, 107));
  script_.AddPage(ScriptBuilder::DefaultPage(PAGE_CUSTOM, 0));
  image_ = script_.Build();
  ASSERT_TRUE(ValidateScriptImage(image_.data(), uint32_t(image_.size())));
  // Skips one whole PageRecord to reach the kind of the second page.
  const size_t kind = test::HeaderOf(image_).blocks[BLOCK_PAGES].offset + sizeof(PageRecord) +
                      offsetof(PageRecord, kind);
  // Just past the last kind, then two negatives that an upper bound alone would let through in a
  // signed comparison.
  for (int32_t bad : {PAGE_CUSTOM + 1, -1, INT32_MIN}) {
    std::vector<uint8_t> damaged = image_;
    memcpy(damaged.data() + kind, &bad, 4);
    EXPECT_FALSE(ValidateScriptImage(damaged.data(), uint32_t(damaged.size()))) << bad;
  }
}

}  // namespace
}  // namespace kiln
