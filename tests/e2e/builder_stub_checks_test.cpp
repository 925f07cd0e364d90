// What the builder checks against the real stub: the dialog templates its
// pages need.
#include <gtest/gtest.h>

#include <string>

#include "builder/pe_resources.h"
#include "builder/project.h"
#include "tests/e2e/e2e_support.h"

namespace kiln::e2e {
namespace {

TEST(BuilderStubChecks, StubHoldsTheWizardTemplates) {
  const std::set<uint16_t> ids = builder::DialogIds(TestStub());
  for (uint16_t id : {102, 103, 104, 105, 106, 107, 108, 109, 111})
    EXPECT_EQ(ids.count(id), 1u) << id;
  EXPECT_EQ(ids.count(999), 0u);
  EXPECT_THROW(builder::DialogIds(Bytes(100, 'M')), builder::PeFormatError);
  Bytes cut(TestStub().begin(), TestStub().begin() + 300);
  EXPECT_THROW(builder::DialogIds(cut), builder::PeFormatError);
}

TEST(BuilderStubChecks, PagesNeedATemplateUnderEveryLanguageOffset) {
  const auto dir = ScratchDir("builder-stub-checks");
  const struct {
    const char* toml;
    const char* expected;  // empty: accepted
  } cases[] = {
      {"[[page]]\nkind = \"license\"\n[[page]]\nkind = \"components\"\n", ""},
      {"[[page]]\nkind = \"confirm\"\n\n[[page]]\nkind = \"confirm\"\ndialog_id = 999\n",
       "input.toml:6: [[page]] 1.dialog_id: the stub has no dialog template 999; it has 102"},
      {"[[language]]\nid = 1033\n[[language]]\nid = 1031\ndialog_offset = 100\n"
       "[[page]]\nkind = \"directory\"\n",
       "the stub has no dialog template 203 (dialog 103 + language offset 100)"},
      // Skipped pages and pages without a dialog need none.
      {"[[page]]\nkind = \"custom\"\n[[page]]\nkind = \"confirm\"\ndialog_id = 0\n"
       "pre = 0\n[[instruction]]\nop = \"OP_RETURN\"\n",
       ""},
  };
  for (const auto& c : cases) {
    const std::string text = c.toml;
    WriteFileBytes(dir / "input.toml", Bytes(text.begin(), text.end()));
    try {
      builder::LoadProject((dir / "input.toml").string(), &TestStub());
      EXPECT_STREQ(c.expected, "") << c.toml;
    } catch (const builder::InputError& error) {
      EXPECT_NE(std::string(c.expected), "") << c.toml << error.what();
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace kiln::e2e
