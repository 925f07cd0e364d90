// A fixture for the window instructions: a bound image whose string
// references V(k) expand to variable k, so a test hands an instruction its
// texts through Variables; real windows made by the test and destroyed
// afterwards; the frame state, the detail log's windows and the runner's
// system record put back after every test.
#ifndef KILN_TESTS_WINDOWS_WINDOW_SCRIPT_H
#define KILN_TESTS_WINDOWS_WINDOW_SCRIPT_H

#include <gtest/gtest.h>

#include <windows.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "format/opcodes.h"
#include "script/code_runner.h"
#include "script/detail_log.h"
#include "script/expand.h"
#include "script/frame_state.h"
#include "script/runner_system.h"
#include "script/runtime_state.h"
#include "tests/native/script_test_image.h"

namespace kiln::test {

// A handle as scripts hold it, and back.
inline std::string HandleText(const void* handle) {
  return std::to_string(int32_t(reinterpret_cast<intptr_t>(handle)));
}
inline HWND HandleOf(const std::string& text) {
  return reinterpret_cast<HWND>(intptr_t(int32_t(strtol(text.c_str(), nullptr, 10))));
}

class WindowScript : public ::testing::Test {
 protected:
  static constexpr int kTextVariables = 10;

  void SetUp() override {
    HWND probe =
        CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!probe) GTEST_SKIP() << "needs an X display";
    DestroyWindow(probe);
    memset(Variables, 0, sizeof Variables);
    memset(RuntimeFlags, 0, sizeof RuntimeFlags);
    ImageSpec spec;
    for (int k = 0; k < kTextVariables; ++k) refs_[k] = AddText(spec.strings, VariableCode(k));
    spec.colors = colors_;
    image_ = WriteImage(spec);
    ASSERT_TRUE(BindForTest(image_));
  }

  void TearDown() override {
    Frame = savedFrame_;
    System = savedSystem_;
    detailsButton = savedButton_;
    detailList = savedList_;
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) DestroyWindow(*it);
    Unbind();
  }

  // The reference that expands to variable k.
  int32_t V(int k) const { return refs_[k]; }
  static void Set(int k, const std::string& text) { lstrcpynA(Variables[k], text.c_str(), 8192); }
  static std::string Var(int k) { return Variables[k]; }
  static int32_t Errors() { return RuntimeFlags[RF_ERROR_COUNT]; }

  static int32_t Run(int32_t opcode, int32_t p0 = 0, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0,
                     int32_t p4 = 0, int32_t p5 = 0) {
    Instruction instruction = {opcode, {p0, p1, p2, p3, p4, p5}};
    return ExecuteInstruction(instruction);
  }

  // A window destroyed after the test; a child when `parent` is given.
  HWND MakeWindow(const char* className, const char* title, DWORD style, HWND parent = nullptr,
                  int id = 0, int width = 100, int height = 40) {
    HWND window =
        CreateWindowExA(0, className, title, style | (parent ? WS_CHILD : WS_POPUP), 0, 0, width,
                        height, parent, reinterpret_cast<HMENU>(intptr_t(id)), nullptr, nullptr);
    EXPECT_NE(window, nullptr) << className;
    if (window) windows_.push_back(window);
    return window;
  }

  // Colour records of the image; a derived fixture fills them before SetUp.
  std::vector<ControlColors> colors_;
  std::vector<uint8_t> image_;
  int32_t refs_[kTextVariables] = {};
  std::vector<HWND> windows_;
  // Taken at construction, so that a skipped test puts back what it found.
  FrameState savedFrame_ = Frame;
  RunnerSystem savedSystem_ = System;
  void* savedButton_ = detailsButton;
  void* savedList_ = detailList;
};

}  // namespace kiln::test

#endif
