// A fixture for running small scripts: the test writes the code with the
// builder, Run() binds the image and runs it, and the process-wide state
// the instructions touch is reset around every test.
#ifndef KILN_TESTS_NATIVE_RUNNER_SCRIPT_H
#define KILN_TESTS_NATIVE_RUNNER_SCRIPT_H

#include <gtest/gtest.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "builder/script_builder.h"
#include "format/opcodes.h"
#include "script/code_runner.h"
#include "script/runner_system.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "script/string_stack.h"
#include "tests/native/script_state.h"
#include "tests/native/script_test_image.h"
#include "script/detail_log.h"

namespace kiln::test {

using builder::Arg;

class ScriptRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    savedSystem_ = System;
  }
  void TearDown() override {
    System = savedSystem_;
    ResetState();
    Unbind();
  }

  static void ResetState() { ResetScriptState(); }

  // Starts over with an empty script and fresh state, for table cases
  // that each need a script of their own.
  void NewScript() {
    script_ = builder::ScriptBuilder();
    image_.clear();
    Unbind();
    ResetState();
  }

  // A string reference of `text` (the builder's text syntax: $0 is
  // variable 0).
  int32_t S(const std::string& text) { return script_.AddString(text); }
  // A string reference of the decimal text of `value`.
  int32_t N(int64_t value) { return script_.AddString(std::to_string(value)); }

  int32_t Emit(int32_t opcode, std::initializer_list<Arg> params = {}) {
    return script_.Emit(opcode, params);
  }

  // The code behind a comparison's targets: each label writes its outcome
  // into variable `var`, and all go on after the last of them.
  void EmitOutcomes(int32_t var, std::initializer_list<std::pair<int, const char*>> branches) {
    const int next = script_.NewLabel();
    for (const auto& [label, outcome] : branches) {
      script_.Bind(label);
      Emit(OP_ASSIGN_STRING, {var, S(outcome)});
      Emit(OP_JUMP, {Arg::Target(next)});
    }
    script_.Bind(next);
  }

  // Builds and binds the script; the first call only.
  void Load() {
    if (!image_.empty()) return;
    image_ = script_.Build();
    ASSERT_TRUE(BindForTest(image_));
  }
  // Loads the script and runs its code from `index`.
  int32_t Run(int32_t index = 0, void* progressBar = nullptr) {
    Load();
    if (image_.empty()) return -12345;
    return RunCode(index, progressBar);
  }

  static std::string Var(int n) { return Variables[n]; }
  static void SetVar(int n, const std::string& text) {
    strncpy(Variables[n], text.c_str(), kTextSize - 1);
  }
  static int32_t Errors() { return RuntimeFlags[RF_ERROR_COUNT]; }

  // The texts on the string stack, top first.
  static std::vector<std::string> StackTexts() {
    std::vector<std::string> texts;
    for (StackNode* node = StringStack; node; node = node->next) texts.push_back(node->text);
    return texts;
  }

  builder::ScriptBuilder script_;
  std::vector<uint8_t> image_;
  RunnerSystem savedSystem_;
};

// A ScriptRun whose message boxes are recorded instead of shown, each
// answered with 1.
class ScriptRunWithMessages : public ScriptRun {
 protected:
  struct Message {
    std::string text;
    uint32_t style;
  };
  void SetUp() override {
    ScriptRun::SetUp();
    Messages().clear();
    System.showMessage = [](const char* text, uint32_t style) {
      Messages().push_back({text, style});
      return 1;
    };
  }
  static std::vector<Message>& Messages() {
    static std::vector<Message> messages;
    return messages;
  }
};

}  // namespace kiln::test

#endif
