// Runs the code of an arbitrary script image that passes validation, the
// way an installer does: the language is chosen, the init callback runs,
// then every page's three callbacks, the install run over the selected
// sections with a progress bar, and the other callbacks. Everything the
// instructions ask of the host goes to the recording fake
// (recording_system.h), which also ends a script after kStepBudget
// instructions, so an endless loop costs one bounded run.
//
// Besides the sanitizers and the fake's own checks: every code run ends in
// 0 or CODE_ABORT, every variable still holds its zero within its 8192
// bytes, and no string-stack block outlives the stack.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "fuzz/recording_system.h"
#include "fuzz/bound_image.h"
#include "script/code_runner.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "script/sections.h"
#include "script/select_language.h"

namespace {

using namespace kiln;

// An instruction may expand and clean six texts of 8 KB each, which the
// sanitizers' instrumentation makes slow: a run of 20,000 such
// instructions took 21 s, past libFuzzer's timeout, though the stub does
// that work in a fraction of a second. 4,000 still runs every loop of the
// seeds to its end.
constexpr uint64_t kStepBudget = 4000;
// Pages and sections run at most; a fuzzed count can be large.
constexpr uint32_t kRunLimit = 16;

char Caption[kTextSize];
int Marker;  // the progress bar's handle

void Expect(bool condition) {
  if (!condition) abort();
}

void ExpectCodeResult(int32_t result) { Expect(result == 0 || result == CODE_ABORT); }

void SetStartVariables() {
  strcpy(Variables[VAR_COMMAND_LINE], "\"C:\\setup.exe\" /S");
  strcpy(Variables[VAR_INSTALL_DIR], "C:\\Program Files\\Fuzz");
  strcpy(Variables[VAR_EXE_DIR], "C:\\Downloads");
  strcpy(Variables[VAR_EXE_PATH], "C:\\Downloads\\setup.exe");
  strcpy(Variables[VAR_EXE_FILE], "setup.exe");
  strcpy(Variables[VAR_TEMP], "C:\\Temp");
  strcpy(Variables[VAR_LANGUAGE], "1033");
}

void RunPages() {
  const uint32_t count = Blocks[BLOCK_PAGES].count;
  for (uint32_t i = 0; i < count && i < kRunLimit; ++i) {
    PageRecord page;
    memcpy(&page, Blocks[BLOCK_PAGES].address + i * sizeof page, sizeof page);
    for (int32_t code : {page.preCode, page.showCode, page.leaveCode})
      ExpectCodeResult(RunCode(code, nullptr));
  }
}

void RunInstall() {
  InstallProgressTotal = SumSelected(kSectionFieldInstructionCount);
  InstallProgressDone = 0;
  const int32_t abortedBefore = RuntimeFlags[RF_ABORTED];
  const int32_t aborted = RunSelectedSections(&Marker);
  Expect(aborted == RuntimeFlags[RF_ABORTED]);
  Expect(aborted == abortedBefore || aborted == int32_t(uint32_t(abortedBefore) + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t* image = fuzz::BindImageCopy(data, size);
  if (!image) return 0;

  fuzz::BeginRecordedRun(kStepBudget);
  SetStartVariables();
  ChooseLanguage(Caption);
  ExpectCodeResult(RunCallback(CB_INIT));
  // The init code may have chosen another language.
  ChooseLanguage(Caption);
  ExpectCodeResult(RunCallback(CB_GUI_INIT));
  RunPages();
  RunInstall();
  for (int slot = CB_SUCCESS; slot < CB_COUNT; ++slot) {
    if (slot != CB_GUI_INIT) ExpectCodeResult(RunCallback(slot));
  }
  for (const char* variable : Variables) Expect(memchr(variable, 0, kTextSize) != nullptr);
  fuzz::EndRecordedRun();

  fuzz::ReleaseImage(image);
  return 0;
}
