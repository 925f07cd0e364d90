// Choosing and applying a language table from VAR_LANGUAGE.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "builder/script_builder.h"
#include "script/expand.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "script/sections.h"
#include "script/select_language.h"
#include "tests/native/script_test_image.h"

namespace kiln {
namespace {

using builder::LanguageSpec;
using builder::ScriptBuilder;
using builder::SectionSpec;

class LanguageSelection : public ::testing::Test {
 protected:
  void SetUp() override { memset(Variables, 0, sizeof Variables); }
  void TearDown() override {
    memset(Variables, 0, sizeof Variables);
    memset(RuntimeFlags, 0, sizeof RuntimeFlags);
    DialogOffset = 0;
    test::Unbind();
  }

  // Table j: languageId ids[j], dialogOffset 100 x j, rightToLeft j, and
  // (unless bare) the strings "name j", "caption j", "section j".
  void Load(const std::vector<uint16_t>& ids, bool bare = false) {
    test::Unbind();
    script_ = ScriptBuilder();
    for (size_t j = 0; j < ids.size(); ++j) {
      std::string n = std::to_string(j);
      LanguageSpec table{ids[j], int32_t(100 * j), int32_t(j), {}};
      if (!bare) table.strings = {"name " + n, "caption " + n, "section " + n};
      script_.AddLanguage(table);
    }
    if (!bare) {
      script_.AddSection(SectionSpec{"stored", -3, 0, 0, -1, 0, 0});  // language string 2
      script_.AddSection(SectionSpec{"fixed", 0, 0, 0, -1, 0, 0});
    }
    image_ = script_.Build();
    ASSERT_TRUE(ValidateScriptImage(image_.data(), uint32_t(image_.size())));
    ASSERT_TRUE(BindScriptImage(image_.data(), 0));
  }

  void Choose(const char* language) {
    strcpy(Variables[VAR_LANGUAGE], language);
    ChooseLanguage(caption_);
  }

  static std::string Expand(int32_t ref) {
    char out[kTextSize];
    return ExpandString(out, ref);
  }

  ScriptBuilder script_;
  std::vector<uint8_t> image_;
  char caption_[kTextSize] = "old caption";
};

TEST_F(LanguageSelection, ExactThenPrimaryLanguageThenTheLastTable) {
  struct Case {
    std::vector<uint16_t> ids;
    const char* language;
    uint32_t chosen;
  };
  const Case cases[] = {
      {{1033, 2052}, "2052", 1},
      {{2052, 1033}, "2052", 0},
      // Same primary language 4 (Chinese): 4100 stands in for 2052.
      {{1033, 4100}, "2052", 1},
      // An exact match wins over a later primary-language match.
      {{4100, 2052, 1033}, "2052", 1},
      // Of two primary-language matches, the later one.
      {{4100, 1033, 3076}, "2052", 2},
      // Nothing fits: the last table.
      {{1033, 1031}, "2052", 1},
      {{1033, 2052}, "0x", 1},
      {{2052, 1033}, "", 1},
      // Of two equal tables, the later one.
      {{2052, 1033, 2052}, "2052", 2},
      // The registry's hexadecimal locale; only the low 16 bits count.
      {{1033, 2052}, "0x00000804", 1},
      {{2052, 1033}, "67588", 0},  // 0x10804
      {{1033}, "2052", 0},
  };
  for (const Case& c : cases) {
    Load(c.ids);
    Choose(c.language);
    std::string n = std::to_string(c.chosen);
    EXPECT_EQ(std::string(caption_), "caption " + n) << c.language << " " << c.ids.size();
    EXPECT_EQ(Variables[VAR_LANGUAGE], std::to_string(c.ids[c.chosen])) << c.language;
    EXPECT_EQ(DialogOffset, int32_t(100 * c.chosen)) << c.language;
    EXPECT_EQ(RuntimeFlags[RF_RIGHT_TO_LEFT], int32_t(c.chosen)) << c.language;
    EXPECT_EQ(Expand(-1), "name " + n) << c.language;
  }
}

TEST_F(LanguageSelection, SectionNamesFollowTheLanguage) {
  Load({1033, 2052});
  Choose("2052");
  EXPECT_STREQ(SectionAt(0)->name, "section 1");
  EXPECT_STREQ(SectionAt(1)->name, "fixed");
  // The initialisation code writes another language; the second selection
  // follows it.
  strcpy(Variables[VAR_LANGUAGE], "1033");
  ChooseLanguage(caption_);
  EXPECT_STREQ(SectionAt(0)->name, "section 0");
  EXPECT_STREQ(caption_, "caption 0");
  EXPECT_STREQ(Variables[VAR_LANGUAGE], "1033");
}

TEST_F(LanguageSelection, TablesWithoutStrings) {
  Load({1033, 2052}, true);
  ASSERT_EQ(LoadedHeader->languageTableSize, 10u);
  Choose("2052");
  EXPECT_STREQ(caption_, "");
  EXPECT_STREQ(Variables[VAR_LANGUAGE], "2052");
  EXPECT_EQ(DialogOffset, 100);
  EXPECT_EQ(Expand(-1), "");
}

TEST_F(LanguageSelection, FindLanguageTableWithoutAnImage) {
  test::Unbind();
  EXPECT_EQ(FindLanguageTable(2052), 0u);
  Choose("2052");  // nothing to apply
  EXPECT_STREQ(caption_, "old caption");
}

}  // namespace
}  // namespace kiln
