// The selection logic over SectionRecords: groups, install types and sums.
//
// Sections are written as one token each, separated by blanks:
//   [  group start      ]  group end
//   x  SF_SELECTED      ~  SF_PARTIAL     r  SF_READ_ONLY   t  SF_TOGGLE_ALL
//   .  none of these (a plain unselected member)
// so "[~ x . ]" is a partial group of a selected and an unselected member.
#include <gtest/gtest.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "builder/script_builder.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "script/sections.h"
#include "tests/native/script_test_image.h"

namespace kiln {
namespace {

using builder::ScriptBuilder;
using builder::SectionSpec;

struct FlagLetter {
  char letter;
  uint32_t flag;
};
constexpr FlagLetter kLetters[] = {{'[', SF_GROUP_START}, {']', SF_GROUP_END},
                                   {'x', SF_SELECTED},    {'~', SF_PARTIAL},
                                   {'r', SF_READ_ONLY},   {'t', SF_TOGGLE_ALL}};

std::vector<uint32_t> ParseFlags(const std::string& tokens) {
  std::vector<uint32_t> list;
  std::istringstream in(tokens);
  std::string token;
  while (in >> token) {
    uint32_t flags = 0;
    for (char c : token) {
      for (const FlagLetter& letter : kLetters)
        if (letter.letter == c) flags |= letter.flag;
    }
    list.push_back(flags);
  }
  return list;
}

std::string Format(const std::vector<uint32_t>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    std::string token;
    for (const FlagLetter& letter : kLetters)
      if (list[i] & letter.flag) token += letter.letter;
    out += (i ? " " : "") + (token.empty() ? std::string(".") : token);
  }
  return out;
}

// The tokens with their letters in one order, for comparing.
std::string Canonical(const std::string& tokens) { return Format(ParseFlags(tokens)); }

class Sections : public ::testing::Test {
 protected:
  void TearDown() override {
    memset(RuntimeFlags, 0, sizeof RuntimeFlags);
    test::Unbind();
  }

  // Binds an image with one section per token; installTypes[i] and
  // sizeKb[i] where given. The install types named in `types` exist.
  void Load(const std::string& tokens, const std::vector<uint32_t>& installTypes = {},
            const std::vector<int32_t>& sizeKb = {}, const std::vector<int>& types = {}) {
    test::Unbind();
    script_ = ScriptBuilder();
    std::vector<uint32_t> flags = ParseFlags(tokens);
    for (size_t i = 0; i < flags.size(); ++i) {
      SectionSpec section;
      section.name = "s" + std::to_string(i);
      section.flags = flags[i];
      if (i < installTypes.size()) section.installTypes = installTypes[i];
      if (i < sizeKb.size()) section.sizeKb = sizeKb[i];
      script_.AddSection(section);
    }
    for (int t : types) script_.Header().installTypeNames[t] = script_.AddString("type");
    image_ = script_.Build();
    ASSERT_TRUE(ValidateScriptImage(image_.data(), uint32_t(image_.size())));
    ASSERT_TRUE(BindScriptImage(image_.data(), 0));
  }

  static std::string Tokens() {
    std::vector<uint32_t> list;
    for (uint32_t i = 0; i < SectionCount(); ++i) list.push_back(SectionAt(i)->flags);
    return Format(list);
  }

  static void Select(const std::string& tokens) {
    std::vector<uint32_t> list = ParseFlags(tokens);
    ASSERT_EQ(list.size(), SectionCount());
    for (uint32_t i = 0; i < SectionCount(); ++i) SectionAt(i)->flags = list[i];
  }

  ScriptBuilder script_;
  std::vector<uint8_t> image_;
};

TEST_F(Sections, RecomputeGroupsDerivesGroupStartsFromTheirMembers) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      // One selected, one not: partial, not selected.
      {"[ x . ]", "[~ x . ]"},
      // All selected: selected; partial and toggle-all cleared.
      {"[~t x x ]", "[x x x ]"},
      // None selected: neither bit, whatever the start held before.
      {"[x~ . . ]", "[ . . ]"},
      // A partial group keeps its toggle-all bit.
      {"[t x . ]", "[~t x . ]"},
      // A partial inner group makes the outer one partial although every
      // other member is selected.
      {"[x x [ x . ] x ]", "[~ x [~ x . ] x ]"},
      // ... and counts as selected too: alone it makes its parent partial.
      {"[ [ x . ] . ]", "[~ [~ x . ] . ]"},
      // An unselected inner group counts as unselected.
      {"[ x [ . ] ]", "[~ x [ . ] ]"},
      {"[ x [ x ] ]", "[x x [x x ] ]"},
      // An empty group always comes out unselected, and counts so.
      {"[x ]", "[ ]"},
      {"[x [x ] x ]", "[~ [ ] x ]"},
      // Groups among top-level sections, side by side; the first record
      // of the list is never cleared.
      {"x [ x ] . [x . ]", "x [x x ] . [ . ]"},
      // Read-only members count like any other.
      {"[ xr r ]", "[~ xr r ]"},
  };
  for (const Case& c : cases) {
    Load(c.before);
    RecomputeGroups();
    EXPECT_EQ(Tokens(), Canonical(c.after)) << c.before;
  }
}

TEST_F(Sections, SelectingTheLastMemberCompletesAPartialGroup) {
  Load("[ x . ]");
  RecomputeGroups();
  EXPECT_EQ(Tokens(), Canonical("[~ x . ]"));
  SectionAt(2)->flags |= SF_SELECTED;
  SectionAt(0)->flags |= SF_TOGGLE_ALL;
  RecomputeGroups();
  EXPECT_EQ(Tokens(), Canonical("[x x x ]"));
}

TEST_F(Sections, PropagateGroupSelectionReachesEveryWritableMember) {
  struct Case {
    const char* before;
    uint32_t start;
    const char* after;
  };
  const Case cases[] = {
      // Members of nested groups too, but not the nested starts and ends;
      // read-only members keep their state.
      {"[x . r [ . ] . ]", 0, "[x x r [ x ] x ]"},
      {"[ x xr [x x ] x ]", 0, "[ . xr [x . ] . ]"},
      // An inner group stops at its own end.
      {"[ . [x . ] . ]", 2, "[ . [x x ] . ]"},
      // Not a group start: nothing changes.
      {"[x . ] .", 1, "[x . ] ."},
      {"[x . ] .", 3, "[x . ] ."},
  };
  for (const Case& c : cases) {
    Load(c.before);
    PropagateGroupSelection(c.start);
    EXPECT_EQ(Tokens(), Canonical(c.after)) << c.before << " from " << c.start;
  }
}

TEST_F(Sections, ApplyInstallTypeSetsPlainSectionsOnly) {
  // Section 2 is read-only and not in type 3; section 4 is in type 3.
  Load("[ x xr ] .", {0, 1u << 3, 0, 1u << 3, 1u << 3});
  ApplyInstallType(3);
  // Group records keep their flags until RecomputeGroups.
  EXPECT_EQ(Tokens(), Canonical("[ x r ] x"));
  RecomputeGroups();
  EXPECT_EQ(Tokens(), Canonical("[~ x r ] x"));

  // The custom type and beyond change nothing.
  for (int32_t t : {32, 33, -1}) {
    ApplyInstallType(t);
    EXPECT_EQ(Tokens(), Canonical("[~ x r ] x")) << t;
  }
}

TEST_F(Sections, MatchInstallTypeFindsTheFirstDefinedTypeThatAgrees) {
  // Types 1 and 4 exist. Section a is in both, b in 4, c in 1; the
  // group's start and end are never compared.
  const uint32_t a = 1u << 1 | 1u << 4, b = 1u << 4, c = 1u << 1;
  struct Case {
    const char* selection;
    int32_t type;
  };
  const Case cases[] = {
      {"[ x x . ]", 4}, {"[x x . x ]", 1}, {"[ x . . ]", 32}, {"[ . . . ]", 32},
      // Type 0 would match the empty selection, but it does not exist.
  };
  for (const Case& k : cases) {
    Load(k.selection, {0xFFFFFFFF, a, b, c, 0xFFFFFFFF}, {}, {1, 4});
    EXPECT_EQ(MatchInstallType(nullptr), k.type) << k.selection;
  }

  // Sections without an item do not count: with c ignored, {a} is type 1.
  Load("[ x . . ]", {0, a, b, c, 0}, {}, {1, 4});
  int item = 0;
  void* const items[] = {&item, &item, &item, nullptr, &item};
  EXPECT_EQ(MatchInstallType(items), 1);

  // Without sections the first existing type matches.
  Load("", {}, {}, {2, 5});
  EXPECT_EQ(MatchInstallType(nullptr), 2);
}

TEST_F(Sections, SumSelectedAddsAFieldOfSelectedSectionsWithWrapAround) {
  Load("[x x ] . x", {}, {1, 10, 0, 100, 1000});
  EXPECT_EQ(SumSelected(kSectionFieldSizeKb), 1 + 10 + 1000);
  // Field 2 is the flags word itself.
  EXPECT_EQ(SumSelected(2), int32_t(3 * SF_SELECTED + SF_GROUP_START));
  EXPECT_EQ(SumSelected(6), 0);
  EXPECT_EQ(SumSelected(-1), 0);

  Load("x x", {}, {0x7FFFFFFF, 0x7FFFFFFF});
  EXPECT_EQ(SumSelected(kSectionFieldSizeKb), -2);
}

TEST(SectionImages, UnbalancedGroupsAreRefusedAtLoading) {
  // The group walks rely on balance; the builder writes what it is told.
  for (uint32_t flags : {uint32_t(SF_GROUP_START), uint32_t(SF_GROUP_END)}) {
    ScriptBuilder script;
    script.AddSection(SectionSpec{"a", 0, 0, flags, -1, 0, 0});
    script.AddSection(SectionSpec{"b", 0, 0, SF_SELECTED, -1, 0, 0});
    std::vector<uint8_t> image = script.Build();
    EXPECT_FALSE(ValidateScriptImage(image.data(), uint32_t(image.size()))) << flags;
  }
}

}  // namespace
}  // namespace kiln
