// The string stack: push, pop and exchange through the instruction, the
// abort below the bottom, allocation failures and the node layout that
// plug-ins rely on.
#include <stddef.h>
#include <stdlib.h>

#include "tests/native/runner_script.h"

namespace kiln {
namespace {

using test::ScriptRun;

constexpr int32_t kPop = 1;

class Stack : public test::ScriptRunWithMessages {};

TEST_F(Stack, PushExchangePop) {
  SetVar(5, "b");
  Emit(OP_STACK, {S("a")});
  Emit(OP_STACK, {S("$5")});
  Emit(OP_STACK, {0, 0, 1});  // exchange with the entry below the top
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(StackTexts(), (std::vector<std::string>{"a", "b"}));

  script_ = builder::ScriptBuilder();
  image_.clear();
  Emit(OP_STACK, {0, kPop});
  Emit(OP_STACK, {1, kPop});
  Emit(OP_STACK, {2, kPop});  // empty: fails, variable 2 unchanged
  Emit(OP_RETURN);
  SetVar(2, "unchanged");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(0), "a");
  EXPECT_EQ(Var(1), "b");
  EXPECT_EQ(Var(2), "unchanged");
  EXPECT_EQ(Errors(), 1);
  EXPECT_EQ(StringStack, nullptr);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Stack, ExchangeReachesAnyDepth) {
  for (const char* text : {"4", "3", "2", "1", "0"}) Emit(OP_STACK, {S(text)});
  Emit(OP_STACK, {0, 0, 4});
  Emit(OP_STACK, {0, 0, 2});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  // 0 1 2 3 4 -> 4 1 2 3 0 -> 2 1 4 3 0
  EXPECT_EQ(StackTexts(), (std::vector<std::string>{"2", "1", "4", "3", "0"}));
  EXPECT_EQ(Errors(), 0);
}

TEST_F(Stack, ExchangeBelowTheBottomStopsTheCode) {
  const struct {
    int pushes;
    int32_t depth;
  } cases[] = {{1, 1}, {0, 1}, {3, 3}, {2, -1}};  // -1: 4294967295 steps
  for (const auto& c : cases) {
    NewScript();
    Messages().clear();
    for (int i = 0; i < c.pushes; ++i) Emit(OP_STACK, {S("entry " + std::to_string(i))});
    Emit(OP_STACK, {0, 0, c.depth});
    Emit(OP_ASSIGN_STRING, {0, S("went on")});
    Emit(OP_RETURN);
    EXPECT_EQ(Run(), CODE_ABORT) << c.pushes << " " << c.depth;
    EXPECT_EQ(Var(0), "") << c.pushes << " " << c.depth;
    EXPECT_EQ(StackTexts().size(), size_t(c.pushes));
    ASSERT_EQ(Messages().size(), 1u);
    // Language string 23 of the builder's default language, stop icon,
    // answered with OK when silent.
    EXPECT_EQ(Messages()[0].text, "The installer is damaged: invalid script data.");
    EXPECT_EQ(Messages()[0].style, 0x00200010u);
    EXPECT_EQ(Errors(), 0);
  }
}

TEST_F(Stack, PushWithoutMemoryFails) {
  System.allocateZeroed = [](uint32_t) -> void* { return nullptr; };
  Emit(OP_STACK, {S("lost")});
  Emit(OP_STACK, {S("lost too")});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(StringStack, nullptr);
  EXPECT_EQ(Errors(), 2);
}

TEST_F(Stack, PopIntoNoVariableLeavesTheStack) {
  Emit(OP_STACK, {S("kept")});
  Emit(OP_STACK, {40, kPop});
  Emit(OP_STACK, {-1, kPop});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(StackTexts(), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(Errors(), 2);
}

// What a plug-in does: allocate a zero-filled node of the same layout,
// write its text behind the pointer and link it by the first field.
TEST_F(Stack, NodesFollowThePluginLayout) {
  static int allocations, releases;
  allocations = releases = 0;
  System.allocateZeroed = [](uint32_t size) {
    ++allocations;
    EXPECT_EQ(size, sizeof(void*) + 8192);
    return calloc(1, size);
  };
  System.release = [](void* block) {
    ++releases;
    free(block);
  };
  Emit(OP_STACK, {S("from the script")});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  ASSERT_NE(StringStack, nullptr);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(StringStack);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + sizeof(void*)), "from the script");
  void* below = nullptr;
  memcpy(&below, bytes, sizeof below);
  EXPECT_EQ(below, nullptr);

  uint8_t* pushed = static_cast<uint8_t*>(System.allocateZeroed(8192 + sizeof(void*)));
  memcpy(pushed, &StringStack, sizeof(void*));
  strcpy(reinterpret_cast<char*>(pushed + sizeof(void*)), "from a plug-in");
  StringStack = reinterpret_cast<StackNode*>(pushed);

  script_ = builder::ScriptBuilder();
  image_.clear();
  test::Unbind();
  Emit(OP_STACK, {0, kPop});
  Emit(OP_STACK, {1, kPop});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(0), "from a plug-in");
  EXPECT_EQ(Var(1), "from the script");
  EXPECT_EQ(allocations, 2);
  EXPECT_EQ(releases, 2);
}

TEST_F(Stack, PopCopiesAtMost8191Characters) {
  // A plug-in may fill the whole text without a terminator.
  StackNode* node = NewStackNode();
  ASSERT_NE(node, nullptr);
  memset(node->text, 'q', sizeof node->text);
  PushStackNode(node);
  Emit(OP_STACK, {3, kPop});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(3), std::string(kTextSize - 1, 'q'));
}

}  // namespace
}  // namespace kiln
