// The size texts of the directory and components pages: unit choice, the
// rounded tenth, and the language table's words.
#include "ui/size_text.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "builder/default_language.h"
#include "builder/script_builder.h"
#include "script/script_image.h"
#include "tests/native/script_test_image.h"

namespace kiln {
namespace {

class SizeText : public ::testing::Test {
 protected:
  // Binds an image whose only language has the built-in texts with the
  // given labels and unit words.
  void Bind(const std::string& required, const std::string& suffix) {
    builder::ScriptBuilder script;
    builder::LanguageSpec language{1033, 0, 0, builder::DefaultLanguageStrings()};
    language.strings[3] = "Free: ";
    language.strings[4] = required;
    language.strings[32] = suffix;
    language.strings[33] = "K";
    language.strings[34] = "M";
    language.strings[35] = "G";
    script.AddLanguage(language);
    image_ = script.Build();
    ASSERT_TRUE(ValidateScriptImage(image_.data(), uint32_t(image_.size())));
    ASSERT_TRUE(BindScriptImage(image_.data(), 0));
    LanguageStrings = LanguageTableAt(0) + kLanguageTableHeadSize;
  }
  void TearDown() override { test::Unbind(); }

  std::string Text(uint32_t sizeKb, int32_t prefix) {
    static char out[kSizeTextSize];
    return FormatSizeText(out, sizeKb, -prefix - 1);
  }

  std::vector<uint8_t> image_;
};

TEST_F(SizeText, UnitsAndTheRoundedTenth) {
  Bind("Needed: ", "B");
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "Needed: 0.0KB"},
      {1023, "Needed: 1023.0KB"},
      {1024, "Needed: 1.0MB"},
      {1536, "Needed: 1.5MB"},
      {1075, "Needed: 1.0MB"},  // 1.0498: rounds down
      {1076, "Needed: 1.1MB"},  // 1.0508: rounds up
      {1048575, "Needed: 1024.0MB"},
      {0x100000, "Needed: 1.0GB"},
      {0x180000, "Needed: 1.5GB"},
      // From 0xFFFF3333 on the rounding would wrap 32 bits: none is added.
      {0xFFFF3332, "Needed: 4095.9GB"},
      {0xFFFF3333, "Needed: 4095.9GB"},
      {0xFFFFFFFF, "Needed: 4095.9GB"},
  };
  for (const auto& [size, expected] : cases) EXPECT_EQ(Text(size, 4), expected) << size;
  EXPECT_EQ(Text(2048, 3), "Free: 2.0MB");
  EXPECT_TRUE(HaveSizeTexts());
}

TEST_F(SizeText, WordsAreCutAndAMissingLabelWritesNoTexts) {
  Bind("", std::string(40, 'b'));
  EXPECT_EQ(Text(1, 3), "Free: 1.0K" + std::string(31, 'b')) << "words hold at most 31 bytes";
  EXPECT_FALSE(HaveSizeTexts()) << "an empty required-space label";
}

}  // namespace
}  // namespace kiln
