// What the builder checks against the real stub: the dialog templates its
// pages need; and what it writes into it: the installer's own manifest and
// version block, in the room the stub keeps for them.
#include <gtest/gtest.h>

#include <string>

#include "builder/pe_resources.h"
#include "builder/project.h"
#include "builder/stub_identity.h"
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

// A resource is rewritten in place within its room and read back; more
// than the room is refused and leaves the stub as it was.
TEST(BuilderStubChecks, ResourcesAreRewrittenWithinTheirRoom) {
  Bytes stub = TestStub();
  const Bytes manifest = builder::ResourceBytes(stub, 24, 1);
  ASSERT_GT(manifest.size(), 1000u);
  try {
    builder::ReplaceResource(stub, 24, 1, Bytes(manifest.size() + 1, ' '));
    ADD_FAILURE() << "a manifest larger than the room was written";
  } catch (const builder::PeFormatError& error) {
    EXPECT_NE(
        std::string(error.what()).find("the stub has room for " + std::to_string(manifest.size())),
        std::string::npos)
        << error.what();
  }
  EXPECT_EQ(stub, TestStub()) << "a refused rewrite leaves the stub as it was";
  const Bytes smaller = {'<', 'x', '/', '>'};
  builder::ReplaceResource(stub, 24, 1, smaller);
  EXPECT_EQ(builder::ResourceBytes(stub, 24, 1), smaller);
  EXPECT_EQ(builder::DialogIds(stub), builder::DialogIds(TestStub()));
  EXPECT_THROW(builder::ResourceBytes(stub, 24, 7), builder::PeFormatError);

  // A product's identity fits the room; one whose texts do not is refused
  // with its place.
  Bytes fresh = TestStub();
  builder::ApplyIdentity(fresh, {"Example Product", "1.2", "Example Makers", true});
  const auto dir = ScratchDir("builder-stub-identity");
  const std::string toml = "[product]\nname = \"" + std::string(400, 'n') + "\"\n";
  WriteFileBytes(dir / "input.toml", Bytes(toml.begin(), toml.end()));
  try {
    builder::LoadProject((dir / "input.toml").string(), &TestStub());
    ADD_FAILURE() << "accepted";
  } catch (const builder::InputError& error) {
    EXPECT_NE(std::string(error.what())
                  .find("input.toml:1: product: the stub cannot take the product's identity"),
              std::string::npos)
        << error.what();
  }
}

TEST(BuilderStubChecks, VersionNumbersFromTheProductsVersion) {
  const std::pair<const char*, std::vector<uint16_t>> cases[] = {
      {"2.5.1", {2, 5, 1, 0}}, {"1.0-beta.3", {1, 0, 0, 0}}, {"10.20.30.40.50", {10, 20, 30, 40}},
      {"", {0, 0, 0, 0}},      {"v7", {0, 0, 0, 0}},         {"99999.1", {65535, 1, 0, 0}},
  };
  for (const auto& [text, numbers] : cases)
    EXPECT_EQ(builder::VersionNumbers(text), numbers) << text;
}

}  // namespace
}  // namespace kiln::e2e
