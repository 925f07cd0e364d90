// OP_CALL_DLL against the test plug-in of tests/plugins, loaded from two
// copies (a.dll and b.dll) in a scratch folder: what a plug-in function
// receives and does through the services record, the detail lines of the
// failures, when a DLL is loaded and freed, and the callbacks of the
// plug-ins that registered. The plug-in counts its loads in the
// environment variable KILN_TEST_PLUGIN_LOADS.
#include <gtest/gtest.h>

#include <windows.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "format/opcodes.h"
#include "script/code_runner.h"
#include "script/plugins.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "script/string_stack.h"
#include "tests/native/detail_capture.h"
#include "tests/native/script_state.h"
#include "tests/native/script_test_image.h"
#include "tests/windows/file_contents.h"
#include "tests/windows/test_paths.h"
#include "script/frame_state.h"

namespace kiln::test {
namespace {

// The instruction names its DLL and function through these variables;
// the code the plug-in runs uses the second pair.
constexpr int kPathVar = 10;
constexpr int kNameVar = 11;
constexpr int kNestedPathVar = 12;
constexpr int kNestedNameVar = 13;
// Written by the code at index 0.
constexpr int kCodeVar = 3;

// Code indices of the image's code block.
constexpr int32_t kAssignCode = 0;
constexpr int32_t kAbortCode = 2;
constexpr int32_t kNestedCallCode = 3;

const int32_t kOleFailure = int32_t(0x80004005);  // E_FAIL

std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}

int Loads() {
  char text[32];
  if (GetEnvironmentVariableA("KILN_TEST_PLUGIN_LOADS", text, sizeof text) == 0) return 0;
  return atoi(text);
}

bool IsLoaded(const std::string& path) { return GetModuleHandleA(path.c_str()) != nullptr; }

// Language strings 8, 9 and 24 name themselves.
class PluginCall : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    Frame.frameWindow = nullptr;

    ImageSpec spec;
    std::vector<uint32_t> strings(25, 0);
    for (int k : {8, 9, 24})
      strings[size_t(k)] = uint32_t(AddText(spec.strings, "L" + std::to_string(k) + " "));
    spec.languages = {strings};
    path_ = AddText(spec.strings, VariableCode(kPathVar));
    name_ = AddText(spec.strings, VariableCode(kNameVar));
    directText_ = AddText(spec.strings, "Registering: ");
    int32_t nestedPath = AddText(spec.strings, VariableCode(kNestedPathVar));
    int32_t nestedName = AddText(spec.strings, VariableCode(kNestedNameVar));
    int32_t ran = AddText(spec.strings, "ran");
    image_ = WriteImage(spec);
    AppendCode({
        {OP_ASSIGN_STRING, {kCodeVar, ran, 0, 0, 0, 0}},
        {OP_RETURN, {}},
        {OP_ABORT, {}},
        {OP_CALL_DLL, {nestedPath, nestedName, 0, 1, 0, 0}},
        {OP_RETURN, {}},
    });
    ASSERT_TRUE(BindForTest(image_));

    dir_ = ScratchPath("plugin");
    CreateDirectoryA(dir_.c_str(), nullptr);
    a_ = dir_ + "\\a.dll";
    b_ = dir_ + "\\b.dll";
    log_ = dir_ + "\\plugins.log";
    ASSERT_TRUE(CopyFileA(BuiltPlugin().c_str(), a_.c_str(), FALSE)) << BuiltPlugin();
    ASSERT_TRUE(CopyFileA(BuiltPlugin().c_str(), b_.c_str(), FALSE));

    CaptureDetailLines(Lines());
  }

  void TearDown() override {
    UnloadPlugins();
    for (const std::string& dll : {a_, b_}) {
      while (HMODULE module = GetModuleHandleA(dll.c_str())) FreeLibrary(module);
      DeleteFileA(dll.c_str());
    }
    DeleteFileA(log_.c_str());
    RemoveDirectoryA(dir_.c_str());
    Frame.frameWindow = nullptr;
    Unbind();
    ResetState();
  }

  static void ResetState() {
    ResetScriptState();
    Lines().clear();
  }

  // Puts `code` behind the image as its code block.
  void AppendCode(const std::vector<Instruction>& code) {
    uint32_t offset = uint32_t(image_.size());
    image_.resize(offset + code.size() * sizeof(Instruction));
    memcpy(image_.data() + offset, code.data(), code.size() * sizeof(Instruction));
    HeaderOf(image_).blocks[BLOCK_CODE] = {offset, uint32_t(code.size())};
  }

  struct CallOptions {
    bool direct = false;
    int32_t keepLoaded = 0;
    int32_t useLoaded = 0;
  };
  int32_t Call(const std::string& dll, const char* function, CallOptions options) {
    strcpy(Variables[kPathVar], dll.c_str());
    strcpy(Variables[kNameVar], function);
    Instruction instruction = {
        OP_CALL_DLL,
        {path_, name_, options.direct ? directText_ : 0, options.keepLoaded, options.useLoaded, 0}};
    return ExecuteInstruction(instruction);
  }
  int32_t Call(const std::string& dll, const char* function) { return Call(dll, function, {}); }

  static void Push(const std::string& text) {
    StackNode* node = NewStackNode();
    strcpy(node->text, text.c_str());
    PushStackNode(node);
  }
  // The texts on the stack, top first; the stack is emptied.
  static std::vector<std::string> TakeStack() {
    std::vector<std::string> texts;
    char text[kTextSize];
    while (PopString(text)) texts.push_back(text);
    return texts;
  }
  static int32_t TakeErrors() {
    int32_t errors = RuntimeFlags[RF_ERROR_COUNT];
    RuntimeFlags[RF_ERROR_COUNT] = 0;
    return errors;
  }

  std::vector<uint8_t> image_;
  int32_t path_ = 0, name_ = 0, directText_ = 0;
  std::string dir_, a_, b_, log_;
};

// Variable n lies at 8192 * n; a plug-in call logs nothing and fails
// nothing by itself, so the error counter shows only what the plug-in
// added through the flag words.
TEST_F(PluginCall, PluginFunctionsReachVariablesStackAndFlagWords) {
  for (int n : {0, 7, int(VAR_INSTALL_DIR), 38, 39}) {
    std::string value = "value " + std::to_string(n);
    Push(value);
    Push(std::to_string(n));
    ASSERT_EQ(Call(a_, "SetVariable"), 0) << n;
    EXPECT_EQ(std::string(Variables[n]), value) << n;
    for (int other = 0; other < VAR_COUNT; ++other) {
      if (other != n && other != kPathVar && other != kNameVar) {
        EXPECT_STREQ(Variables[other], "") << n << " reached " << other;
      }
    }
    Variables[n][0] = 0;
    EXPECT_EQ(TakeStack(), std::vector<std::string>{"set " + std::to_string(n)}) << n;
    EXPECT_EQ(TakeErrors(), 1) << n;
  }
  EXPECT_TRUE(Lines().empty());
}

TEST_F(PluginCall, PluginFunctionsGetTheStringSizeAndTheFrameWindow) {
  ASSERT_EQ(Call(a_, "Arguments"), 0);
  HWND desktop = GetDesktopWindow();
  Frame.frameWindow = desktop;
  ASSERT_EQ(Call(a_, "Arguments"), 0);
  EXPECT_EQ(TakeStack(),
            (std::vector<std::string>{"8192 " + std::to_string(reinterpret_cast<intptr_t>(desktop)),
                                      "8192 0"}));
}

// Code run through the services record changes the variables; an abort
// in it reaches the plug-in as its result and ends nothing else.
TEST_F(PluginCall, ServicesRunScriptCodeAndCleanPaths) {
  Push(std::to_string(kAssignCode));
  ASSERT_EQ(Call(a_, "RunCode"), 0);
  EXPECT_STREQ(Variables[kCodeVar], "ran");
  EXPECT_EQ(TakeStack(), std::vector<std::string>{"0"});

  Push(std::to_string(kAbortCode));
  ASSERT_EQ(Call(a_, "RunCode"), 0);
  EXPECT_EQ(TakeStack(), std::vector<std::string>{std::to_string(CODE_ABORT)});
  EXPECT_EQ(TakeErrors(), 0);

  Push("C:\\a*b\\ ");
  ASSERT_EQ(Call(a_, "CleanPath"), 0);
  EXPECT_EQ(TakeStack(), std::vector<std::string>{"C:\\ab"});
  EXPECT_EQ(PluginServices.flags, RuntimeFlags);
}

// The nested call names another DLL in the shared parameter slots and
// keeps it; the outer call still frees its own DLL.
TEST_F(PluginCall, CodeRunByAPluginLeavesTheOuterCallIntact) {
  strcpy(Variables[kNestedPathVar], b_.c_str());
  strcpy(Variables[kNestedNameVar], "Counter");
  Push(std::to_string(kNestedCallCode));
  ASSERT_EQ(Call(a_, "RunCode"), 0);
  EXPECT_EQ(TakeStack(), (std::vector<std::string>{"0", "1"}));
  EXPECT_FALSE(IsLoaded(a_));
  EXPECT_TRUE(IsLoaded(b_));
  EXPECT_EQ(TakeErrors(), 0);
}

TEST_F(PluginCall, FailuresAreLoggedCountedAndFreeTheDll) {
  const std::string missing = dir_ + "\\missing.dll";
  struct Case {
    const std::string* dll;
    const char* function;
    CallOptions options;
    std::string line;
    int loads;
    bool loadedAfter;
  } cases[] = {
      {&missing, "Counter", {}, "L9 " + missing, 0, false},
      {&missing, "ReturnZero", {true, 0, 0}, "L9 " + missing, 0, false},
      {&a_, "NoSuchFunction", {}, "L8 NoSuchFunction", 1, false},
      {&a_, "NoSuchFunction", {true, 0, 0}, "L8 NoSuchFunction", 1, false},
      {&b_, "NoSuchFunction", {false, 1, 0}, "L8 NoSuchFunction", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.dll + " " + c.function);
    Lines().clear();
    int loadsBefore = Loads();
    ASSERT_EQ(Call(*c.dll, c.function, c.options), 0);
    EXPECT_EQ(Lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(TakeErrors(), 1);
    EXPECT_EQ(Loads() - loadsBefore, c.loads);
    EXPECT_EQ(IsLoaded(*c.dll), c.loadedAfter);
  }
  EXPECT_TRUE(TakeStack().empty());
}

// Freed after each call, a DLL loads afresh and its global data starts
// over; kept loaded, it counts on.
TEST_F(PluginCall, UnregisteredPluginsLoadAfreshUnlessKept) {
  int loadsBefore = Loads();
  ASSERT_EQ(Call(a_, "Counter"), 0);
  ASSERT_EQ(Call(a_, "Counter"), 0);
  EXPECT_EQ(Loads() - loadsBefore, 2);
  EXPECT_FALSE(IsLoaded(a_));
  EXPECT_EQ(TakeStack(), (std::vector<std::string>{"1", "1"}));

  ASSERT_EQ(Call(a_, "Counter", {false, 1, 0}), 0);
  ASSERT_EQ(Call(a_, "Counter", {false, 1, 0}), 0);
  EXPECT_EQ(Loads() - loadsBefore, 3);
  EXPECT_TRUE(IsLoaded(a_));
  EXPECT_EQ(TakeStack(), (std::vector<std::string>{"2", "1"}));
}

// With p4 the module the process holds is used as it is: no load and no
// reference of the call's own, so freeing it afterwards releases the
// holder's reference. Without p4 the call takes and releases its own.
TEST_F(PluginCall, UseLoadedTakesTheModuleWithoutALoadOfItsOwn) {
  struct Case {
    int32_t useLoaded;
    bool loadedAfter;
  } cases[] = {{1, false}, {0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.useLoaded);
    ASSERT_NE(LoadLibraryA(a_.c_str()), nullptr);
    int loadsBefore = Loads();
    ASSERT_EQ(Call(a_, "Counter", {false, 0, c.useLoaded}), 0);
    EXPECT_EQ(Loads(), loadsBefore);
    EXPECT_EQ(IsLoaded(a_), c.loadedAfter);
    EXPECT_EQ(TakeStack(), std::vector<std::string>{"1"});
    while (HMODULE module = GetModuleHandleA(a_.c_str())) FreeLibrary(module);
  }
  // A module that is not loaded yet is loaded as usual.
  int loadsBefore = Loads();
  ASSERT_EQ(Call(a_, "Counter", {false, 0, 1}), 0);
  EXPECT_EQ(Loads() - loadsBefore, 1);
  EXPECT_FALSE(IsLoaded(a_));
  EXPECT_EQ(TakeStack(), std::vector<std::string>{"1"});
}

TEST_F(PluginCall, DirectCallsLogThePathAndFailOnANonZeroResult) {
  struct Case {
    const char* function;
    int32_t errors;
  } cases[] = {{"ReturnZero", 0}, {"ReturnOne", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    Lines().clear();
    ASSERT_EQ(Call(a_, c.function, {true, 0, 0}), 0);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Registering: " + a_});
    EXPECT_EQ(TakeErrors(), c.errors);
    EXPECT_FALSE(IsLoaded(a_));
  }
}

TEST_F(PluginCall, UnusableOleRefusesEveryCallWithoutLoading) {
  RuntimeFlags[RF_OLE_STATUS] = kOleFailure;
  int loadsBefore = Loads();
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct);
    Lines().clear();
    ASSERT_EQ(Call(a_, direct ? "ReturnZero" : "Counter", {direct, 1, 1}), 0);
    EXPECT_EQ(Lines(), std::vector<std::string>{"L24 " + a_});
    EXPECT_EQ(TakeErrors(), 1);
  }
  EXPECT_EQ(Loads(), loadsBefore);
  EXPECT_FALSE(IsLoaded(a_));
  EXPECT_TRUE(TakeStack().empty());
}

// A plug-in that registers stays loaded (later calls see its global data)
// until UnloadPlugins, which notifies the newest registration first and
// then frees every DLL; a second registration changes nothing.
TEST_F(PluginCall, RegisteredPluginsStayLoadedUntilUnloaded) {
  Push(log_);
  ASSERT_EQ(Call(a_, "Register"), 0);
  Push(log_);
  ASSERT_EQ(Call(a_, "Register"), 0);
  Push(log_);
  ASSERT_EQ(Call(b_, "Register"), 0);
  EXPECT_EQ(TakeStack(), (std::vector<std::string>{"0", "1", "0"}));
  EXPECT_TRUE(IsLoaded(a_));
  EXPECT_TRUE(IsLoaded(b_));
  EXPECT_TRUE(IsPluginRegistered(GetModuleHandleA(a_.c_str())));

  int loadsBefore = Loads();
  ASSERT_EQ(Call(a_, "Counter", {false, 0, 1}), 0);
  ASSERT_EQ(Call(a_, "Counter"), 0);
  EXPECT_EQ(Loads(), loadsBefore);
  EXPECT_EQ(TakeStack(), (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(TakeErrors(), 0);

  NotifyPlugins(NOTIFY_WIZARD_CLOSED);
  EXPECT_EQ(Contents(log_), "notify 1 b.dll\nnotify 1 a.dll\n");
  UnloadPlugins();
  EXPECT_EQ(Contents(log_),
            "notify 1 b.dll\nnotify 1 a.dll\n"
            "notify 0 b.dll\nnotify 0 a.dll\nfree b.dll\nfree a.dll\n");
  EXPECT_EQ(PluginCallbacks, nullptr);
  // Every reference the calls took is given back: the DLLs are gone.
  EXPECT_FALSE(IsLoaded(a_));
  EXPECT_FALSE(IsLoaded(b_));
}

}  // namespace
}  // namespace kiln::test
