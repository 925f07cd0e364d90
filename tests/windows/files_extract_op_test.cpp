// OP_EXTRACT_FILE against real files, with the decoded stream already in
// the cache file: the detail lines it logs, the replace mode of the detail
// log while the record is copied, the prompt (its text, style and
// answers), the fatal messages, and a failed write that leaves the file
// that stood there.
#include <gtest/gtest.h>

#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "datablock/datablock_io.h"
#include "datablock/locate.h"
#include "datablock/record_reader.h"
#include "datablock/stream_decoder.h"
#include "format/opcodes.h"
#include "script/code_runner.h"
#include "script/runner_system.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "tests/native/detail_capture.h"
#include "tests/native/script_test_image.h"
#include "tests/windows/file_contents.h"
#include "tests/windows/test_paths.h"

namespace kiln::test {
namespace {

using Bytes = std::vector<uint8_t>;

struct Prompt {
  std::string text;
  uint32_t style;
};

// What the instruction showed and logged, and what the prompt answers.
struct Seen {
  std::vector<std::string> lines;
  std::vector<Prompt> prompts;
  std::vector<int32_t> modesWhileWriting;
  std::vector<int> answers;  // taken in turn; IDCANCEL once used up
  bool refuseWrites = false;
};
Seen& Record() {
  static Seen seen;
  return seen;
}

decltype(DataBlockIo::writeDestination) Win32WriteDestination;

KILN_REGISTER_ARGS bool WatchedWrite(void* context, void* destination, const void* bytes,
                                     uint32_t count) {
  Record().modesWhileWriting.push_back(RuntimeFlags[RF_DETAIL_LOG_MODE]);
  if (Record().refuseWrites) {
    // Half the bytes go, then the disk is full.
    Win32WriteDestination(context, destination, bytes, count / 2);
    SetLastError(ERROR_DISK_FULL);
    return false;
  }
  return Win32WriteDestination(context, destination, bytes, count);
}

KILN_REGISTER_ARGS int Answer(const char* text, uint32_t style) {
  Seen& seen = Record();
  size_t n = seen.prompts.size();
  seen.prompts.push_back({text, style});
  return n < seen.answers.size() ? seen.answers[n] : IDCANCEL;
}

// The target that AnswerFreeingTarget removes before its second answer.
const std::string* FreedTarget;
KILN_REGISTER_ARGS int AnswerFreeingTarget(const char* text, uint32_t style) {
  if (Record().prompts.size() == 1) RemoveDirectoryA(FreedTarget->c_str());
  return Answer(text, style);
}

// Language strings 5, 17, 21, 22 and 29 name themselves; the prompt text
// is "prompt " and variable 0.
class ExtractFile : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(Variables, 0, sizeof Variables);
    memset(RuntimeFlags, 0, sizeof RuntimeFlags);
    Record() = Seen();
    savedSystem_ = System;
    System.showMessage = Answer;

    ImageSpec spec;
    std::vector<uint32_t> strings(30, 0);
    for (int k : {5, 17, 21, 22, 29})
      strings[size_t(k)] = uint32_t(AddText(spec.strings, "L" + std::to_string(k) + " "));
    spec.languages = {strings};
    name_ = AddText(spec.strings, "file.bin");
    prompt_ = AddText(spec.strings, "prompt " + VariableCode(0));
    image_ = WriteImage(spec);
    ASSERT_TRUE(BindForTest(image_));

    dir_ = ScratchPath("extract");
    CreateDirectoryA(dir_.c_str(), nullptr);
    lstrcpyA(Variables[VAR_OUTPUT_DIR], dir_.c_str());
    target_ = dir_ + "\\file.bin";
    MakeCache();

    CaptureDetailLines(Record().lines);
  }

  void TearDown() override {
    System = savedSystem_;
    StopDetailCapture();
    CloseHandle(CacheFile);
    CloseHandle(OwnFile);
    CacheFile = OwnFile = nullptr;
    StreamPos = DecodedEnd = InputPos = InputEnd = 0;
    Unbind();
    SetFileAttributesA(target_.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(target_.c_str());
    RemoveDirectoryA(target_.c_str());
    RemoveDirectoryA(dir_.c_str());
  }

  // The cache holds an image record and the record "contents" (position
  // 0); nothing is left to decode.
  void MakeCache() {
    Bytes stream = {4, 0, 0, 0, 'i', 'm', 'g', '!', 8, 0, 0, 0};
    for (char c : std::string("contents")) stream.push_back(uint8_t(c));
    char name[MAX_PATH];
    GetTempFileNameA(dir_.c_str(), "kc", 0, name);
    CacheFile = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    DWORD written = 0;
    WriteFile(CacheFile, stream.data(), DWORD(stream.size()), &written, nullptr);
    GetTempFileNameA(dir_.c_str(), "ko", 0, name);
    OwnFile = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    UseWin32DataBlockIo();
    Win32WriteDestination = BlockIo.writeDestination;
    BlockIo.writeDestination = WatchedWrite;
    ResetDecoder();
    RecordBase = 8;
    DecodedEnd = int32_t(stream.size());
    StreamPos = RecordBase;
    InputPos = InputEnd = 0;
  }

  int32_t Extract(uint32_t modeWord, int32_t position = 0, uint32_t low = 0xFFFFFFFF,
                  uint32_t high = 0xFFFFFFFF) {
    Instruction instruction = {
        OP_EXTRACT_FILE,
        {int32_t(modeWord), name_, position, int32_t(low), int32_t(high), prompt_}};
    return ExecuteInstruction(instruction);
  }
  static int32_t Errors() { return RuntimeFlags[RF_ERROR_COUNT]; }
  static std::vector<std::string>& Lines() { return Record().lines; }

  RunnerSystem savedSystem_;
  Bytes image_;
  int32_t name_ = 0, prompt_ = 0;
  std::string dir_, target_;
};

TEST_F(ExtractFile, LogsTheNameThenCopiesInReplaceMode) {
  RuntimeFlags[RF_DETAIL_LOG_MODE] = DETAIL_NO_STATUS;
  ASSERT_EQ(Extract(0), 0);
  EXPECT_EQ(Contents(target_), "contents");
  EXPECT_EQ(Lines(), std::vector<std::string>{"L21 file.bin"});
  EXPECT_EQ(Record().modesWhileWriting, std::vector<int32_t>{DETAIL_NO_STATUS + 1});
  EXPECT_EQ(RuntimeFlags[RF_DETAIL_LOG_MODE], DETAIL_NO_STATUS);
  EXPECT_EQ(Errors(), 0);
  EXPECT_TRUE(Record().prompts.empty());
}

TEST_F(ExtractFile, KeptTargetsLogTheNameAndOnlyModeTwoCountsAnError) {
  CreateDirectoryA(target_.c_str(), nullptr);  // cannot be opened as a file
  for (uint32_t mode : {1u, 2u, 3u}) {
    Lines().clear();
    RuntimeFlags[RF_ERROR_COUNT] = 0;
    // Mode 3 keeps a target newer than the stored time (0), as mode 1.
    ASSERT_EQ(mode == 3 ? Extract(mode, 0, 0, 0) : Extract(mode), 0) << mode;
    EXPECT_EQ(Lines(), std::vector<std::string>{"L29 file.bin"}) << mode;
    EXPECT_EQ(Errors(), mode == 2 ? 1 : 0) << mode;
  }
  EXPECT_TRUE(Record().prompts.empty());
  EXPECT_TRUE(Record().modesWhileWriting.empty());
}

// The prompt names the full target through variable 0, which keeps its
// value; its style is the mode word shifted right by 3.
TEST_F(ExtractFile, PromptRetriesUntilTheTargetIsFreeThenWrites) {
  CreateDirectoryA(target_.c_str(), nullptr);
  lstrcpyA(Variables[0], "kept");
  Record().answers = {IDRETRY, IDRETRY};
  // The first retry finds the directory still in the way; the second
  // prompt frees the target before it answers.
  FreedTarget = &target_;
  System.showMessage = AnswerFreeingTarget;
  const uint32_t modeWord = (MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION) << 3;
  ASSERT_EQ(Extract(modeWord), 0);
  ASSERT_EQ(Record().prompts.size(), 2u);
  EXPECT_EQ(Record().prompts[0].text, "prompt " + target_);
  EXPECT_EQ(Record().prompts[0].style, uint32_t(MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION));
  EXPECT_EQ(std::string(Variables[0]), "kept");
  EXPECT_EQ(Contents(target_), "contents");
  EXPECT_EQ(Lines(), std::vector<std::string>{"L21 file.bin"});
  EXPECT_EQ(Errors(), 0);
}

TEST_F(ExtractFile, PromptIgnoreCountsAnErrorAndOtherAnswersAbort) {
  CreateDirectoryA(target_.c_str(), nullptr);
  Record().answers = {IDIGNORE, IDABORT};
  ASSERT_EQ(Extract(0), 0);
  EXPECT_EQ(Errors(), 1);
  EXPECT_TRUE(Lines().empty());

  ASSERT_EQ(Extract(0), CODE_ABORT);
  EXPECT_EQ(Errors(), 1) << "an abort adds nothing";
  // The abort line names the full path, not the name as given.
  EXPECT_EQ(Lines(), std::vector<std::string>{"L5 " + target_});
}

void WriteText(const std::string& path, const std::string& text) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(file);
}

// The temporary files the instruction left in `dir` ("kv" and four more).
std::vector<std::string> LeftParts(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((dir + "\\kv*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.push_back(found.cFileName);
  while (FindNextFileA(find, &found));
  FindClose(find);
  return names;
}

TEST_F(ExtractFile, AReplacedFileKeepsItsAttributesAndTakesTheStoredTime) {
  WriteText(target_, "the old version, longer than the new one");
  SetFileAttributesA(target_.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  const FILETIME stored = {0x89ABCDEF, 0x01D2A3B4};
  ASSERT_EQ(Extract(0, 0, stored.dwLowDateTime, stored.dwHighDateTime), 0);
  EXPECT_EQ(Contents(target_), "contents");
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA(target_.c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
            DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, stored.dwLowDateTime);
  EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, stored.dwHighDateTime);
  EXPECT_EQ(data.ftCreationTime.dwHighDateTime, stored.dwHighDateTime);
  EXPECT_TRUE(LeftParts(dir_).empty());
  EXPECT_EQ(Errors(), 0);
}

// A write that fails half-way leaves the file that stood there whole and
// no temporary file; the message, logged too, gives the system's reason.
// A failed target that was new is gone.
TEST_F(ExtractFile, FailedCopiesLeaveTheOldFileAndEndInAFatalMessage) {
  WriteText(target_, "the old version");
  Record().refuseWrites = true;
  ASSERT_EQ(Extract(0), CODE_ABORT);
  ASSERT_EQ(Record().prompts.size(), 1u);
  const std::string message = Record().prompts[0].text;
  EXPECT_EQ(message.rfind("L22 file.bin (", 0), 0u) << message;
  EXPECT_GT(message.size(), std::string("L22 file.bin ()").size()) << message;
  EXPECT_EQ(message.back(), ')') << message;
  EXPECT_EQ(Record().prompts[0].style, 0x200010u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"L21 file.bin", message}));
  EXPECT_EQ(Contents(target_), "the old version");
  EXPECT_TRUE(LeftParts(dir_).empty());

  // A record past the end of the stream is a data error: the message has
  // no name and no reason.
  Record().refuseWrites = false;
  DeleteFileA(target_.c_str());
  ASSERT_EQ(Extract(0, 1000), CODE_ABORT);
  ASSERT_EQ(Record().prompts.size(), 2u);
  EXPECT_EQ(Record().prompts[1].text, "L17 ");
  EXPECT_EQ(Record().prompts[1].style, 0x200010u);
  EXPECT_EQ(Contents(target_), "<missing>");
  EXPECT_TRUE(LeftParts(dir_).empty());
  EXPECT_EQ(Errors(), 0);
  EXPECT_EQ(RuntimeFlags[RF_DETAIL_LOG_MODE], 0);
}

}  // namespace
}  // namespace kiln::test
