// The file and find handle instructions run natively: a file session on a
// real file through the host's POSIX functions, every instruction without
// a handle, handles the script does not hold refused without reaching the
// system, and handle values above 4 GiB passed through variables
// untouched.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "script/ops_file_handles_system.h"
#include "script/script_handles.h"
#include "tests/native/runner_script.h"

namespace kiln {
namespace {

namespace fs = std::filesystem;
using test::ScriptRun;

constexpr int32_t kGenericRead = int32_t(0x80000000u);
constexpr int32_t kGenericWrite = 0x40000000;
constexpr int32_t kCreateAlways = 2;
constexpr int32_t kOpenExisting = 3;
constexpr int32_t kFileBegin = 0, kFileEnd = 2;
constexpr int32_t kLine = 0, kByte = 1;

class Handles : public ScriptRun {
 protected:
  void SetUp() override {
    ScriptRun::SetUp();
    savedHandles_ = HandleSystem;
    char pattern[] = "/tmp/kiln-handles-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    HandleSystem = savedHandles_;
    fs::remove_all(dir_);
    ScriptRun::TearDown();
  }

  // The path as a script writes it, with backslashes.
  std::string Path(const std::string& name) const {
    std::string path = (dir_ / name).string();
    for (char& c : path) c = c == '/' ? '\\' : c;
    return path;
  }
  std::string HostPath(const std::string& name) const { return (dir_ / name).string(); }

  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  HandleFunctions savedHandles_;
};

TEST_F(Handles, WriteSeekAndReadAFile) {
  std::string path = Path("session.txt");
  SetVar(7, "old");
  SetVar(12, "kept");
  Emit(OP_FILE_OPEN, {0, kGenericRead | kGenericWrite, kCreateAlways, S(path)});
  Emit(OP_FILE_WRITE, {0, S("a\r\nb\n\nc"), 0});
  Emit(OP_FILE_WRITE, {0, S("511"), 1});  // the low 8 bits: 0xFF
  Emit(OP_FILE_SEEK, {0, 1, S("0"), kFileBegin});
  Emit(OP_FILE_READ, {0, 2, S("100"), kLine});
  Emit(OP_FILE_READ, {0, 3, S("100"), kLine});
  Emit(OP_FILE_READ, {0, 4, S("100"), kLine});
  Emit(OP_FILE_READ, {0, 5, S("100"), kLine});
  Emit(OP_GET_FLAG, {6, RF_ERROR_COUNT});
  Emit(OP_FILE_READ, {0, 7, S("100"), kLine});  // at the end
  Emit(OP_FILE_SEEK, {0, 8, S("-2"), kFileEnd});
  Emit(OP_FILE_READ, {0, 9, S("1"), kByte});
  Emit(OP_FILE_READ, {0, 10, S("1"), kByte});
  Emit(OP_FILE_READ, {0, 11, S("1"), kByte});  // at the end
  Emit(OP_FILE_READ, {0, 12, S("0"), kLine});  // maximum 0: nothing at all
  Emit(OP_FILE_CLOSE, {0});
  Emit(OP_FILE_CLOSE, {0});  // closed already: fails, closes nothing
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(Var(0), "");
  EXPECT_EQ(Var(1), "0");
  EXPECT_EQ(Var(2), "a\r\n");
  EXPECT_EQ(Var(3), "b\n");
  EXPECT_EQ(Var(4), "\n");
  EXPECT_EQ(Var(5), "c\xFF");
  EXPECT_EQ(Var(6), "0");
  EXPECT_EQ(Var(7), "");
  EXPECT_EQ(Var(8), "6");
  EXPECT_EQ(Var(9), "99");
  EXPECT_EQ(Var(10), "255");
  EXPECT_EQ(Var(11), "");
  EXPECT_EQ(Var(12), "kept");
  EXPECT_EQ(Errors(), 3);
  EXPECT_EQ(Contents(HostPath("session.txt")), "a\r\nb\n\nc\xFF");
}

TEST_F(Handles, WithoutAHandleOnlyTheReadersAndWritersFail) {
  SetVar(3, "kept");
  SetVar(4, "x");
  SetVar(5, "x");
  Emit(OP_FILE_WRITE, {0, S("text"), 0});      // fails
  Emit(OP_FILE_WRITE, {0, S("1"), 1});         // fails
  Emit(OP_FILE_READ, {0, 1, S("10"), kLine});  // fails
  Emit(OP_FILE_READ, {0, 2, S("10"), kByte});  // fails
  Emit(OP_FILE_SEEK, {0, 3, S("5"), kFileBegin});
  Emit(OP_FILE_CLOSE, {0});
  Emit(OP_FIND_NEXT, {4, 0});  // fails
  Emit(OP_FIND_CLOSE, {0});
  Emit(OP_FILE_OPEN, {5, kGenericRead, kOpenExisting, S(Path("missing\\none.txt"))});  // fails
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(1), "");
  EXPECT_EQ(Var(2), "");
  EXPECT_EQ(Var(3), "kept");
  EXPECT_EQ(Var(4), "");
  EXPECT_EQ(Var(5), "");
  EXPECT_EQ(Errors(), 6);
}

TEST_F(Handles, FindWalksTheMatchesAndEmptiesBothOnNone) {
  for (const char* name : {"b.txt", "a.txt", "c.log"}) std::ofstream(HostPath(name)) << name;
  SetVar(3, "x");
  SetVar(4, "x");
  Emit(OP_FIND_FIRST, {0, 1, S(Path("*.txt"))});
  Emit(OP_ASSIGN_STRING, {5, S("$0")});
  Emit(OP_FIND_NEXT, {6, 1});
  Emit(OP_FIND_NEXT, {7, 1});  // no more: fails
  Emit(OP_FIND_CLOSE, {1});
  Emit(OP_FIND_FIRST, {3, 4, S(Path("*.none"))});  // fails
  Emit(OP_FIND_NEXT, {8, 4});                      // no handle: fails
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(5), "a.txt");
  EXPECT_EQ(Var(6), "b.txt");
  EXPECT_EQ(Var(7), "");
  EXPECT_EQ(Var(3), "");
  EXPECT_EQ(Var(4), "");
  EXPECT_EQ(Errors(), 3);
}

// What the fake system functions were handed.
intptr_t closedFile, seekedFile, nextFind, closedFind;

TEST_F(Handles, HandlesAbove4GiBPassThroughVariablesWhole) {
  constexpr intptr_t kFile = intptr_t(0x123456789AB);
  constexpr intptr_t kFind = intptr_t(0x7FF6ABCD1230);
  closedFile = seekedFile = nextFind = closedFind = 0;
  HandleSystem.openFile = [](const char*, uint32_t, uint32_t) { return kFile; };
  HandleSystem.closeFile = [](intptr_t file) { closedFile = file; };
  HandleSystem.seekFile = [](intptr_t file, int32_t, uint32_t) {
    seekedFile = file;
    return int32_t(-1);
  };
  HandleSystem.findFirst = [](const char*, char* name) {
    strcpy(name, "first");
    return kFind;
  };
  HandleSystem.findNext = [](intptr_t find, char* name) {
    nextFind = find;
    strcpy(name, "second");
    return true;
  };
  HandleSystem.findClose = [](intptr_t find) { closedFind = find; };
  Emit(OP_FILE_OPEN, {0, kGenericRead, kOpenExisting, S("file")});
  Emit(OP_FILE_SEEK, {0, 1, S("0"), kFileEnd});
  Emit(OP_FILE_CLOSE, {0});
  Emit(OP_FIND_FIRST, {2, 3, S("*")});
  Emit(OP_FIND_NEXT, {4, 3});
  Emit(OP_FIND_CLOSE, {3});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Var(0), "1250999896491");
  EXPECT_EQ(Var(1), "-1");  // a failed move still reports, without failing
  EXPECT_EQ(Var(3), "140697421025840");
  EXPECT_EQ(Var(2), "first");
  EXPECT_EQ(Var(4), "second");
  EXPECT_EQ(seekedFile, kFile);
  EXPECT_EQ(closedFile, kFile);
  EXPECT_EQ(nextFind, kFind);
  EXPECT_EQ(closedFind, kFind);
  EXPECT_EQ(Errors(), 0);
}

// Every call the fake system functions received, in order.
std::vector<std::string> systemCalls;
intptr_t nextOpened;

void RecordCall(const char* what, intptr_t handle) {
  systemCalls.push_back(std::string(what) + " " + std::to_string(handle));
}

void UseRecordingSystem() {
  systemCalls.clear();
  nextOpened = 100;
  HandleSystem.openFile = [](const char*, uint32_t, uint32_t) { return nextOpened++; };
  HandleSystem.closeFile = [](intptr_t file) { RecordCall("close", file); };
  HandleSystem.writeFile = [](intptr_t file, const void*, uint32_t) {
    RecordCall("write", file);
    return true;
  };
  HandleSystem.readByte = [](intptr_t file, uint8_t*) {
    RecordCall("read", file);
    return false;
  };
  HandleSystem.seekFile = [](intptr_t file, int32_t, uint32_t) {
    RecordCall("seek", file);
    return int32_t(0);
  };
  HandleSystem.findFirst = [](const char*, char* name) {
    strcpy(name, "first");
    return intptr_t(200);
  };
  HandleSystem.findNext = [](intptr_t find, char*) {
    RecordCall("next", find);
    return false;
  };
  HandleSystem.findClose = [](intptr_t find) { RecordCall("findclose", find); };
}

TEST_F(Handles, HandlesTheScriptDoesNotHoldAreRefusedAndNeverClosed) {
  UseRecordingSystem();
  SetVar(5, "12345");                                               // never opened
  Emit(OP_FILE_OPEN, {0, kGenericRead, kOpenExisting, S("file")});  // 100
  Emit(OP_FIND_FIRST, {2, 1, S("*")});                              // 200
  Emit(OP_FILE_CLOSE, {5});
  Emit(OP_FILE_WRITE, {5, S("text"), 0});
  Emit(OP_FILE_READ, {5, 6, S("10"), kLine});
  Emit(OP_FILE_SEEK, {5, 7, S("0"), kFileBegin});
  Emit(OP_FIND_CLOSE, {5});
  Emit(OP_FILE_WRITE, {1, S("text"), 0});  // a find handle used as a file
  Emit(OP_FILE_CLOSE, {1});
  Emit(OP_FIND_NEXT, {8, 0});  // a file handle used as a find handle
  Emit(OP_FIND_CLOSE, {0});
  Emit(OP_FILE_CLOSE, {0});
  Emit(OP_FILE_CLOSE, {0});  // closed already
  Emit(OP_FILE_SEEK, {0, 7, S("0"), kFileBegin});
  Emit(OP_FIND_CLOSE, {1});
  Emit(OP_FIND_CLOSE, {1});  // closed already
  Emit(OP_FIND_NEXT, {8, 1});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(systemCalls, (std::vector<std::string>{"close 100", "findclose 200"}));
  EXPECT_EQ(Errors(), 13);  // every instruction after the opening two but the two closes
  EXPECT_EQ(Var(7), "");    // no seek reported a position
}

TEST_F(Handles, AFullTableRefusesTheNextOpenAndClosesItsHandle) {
  UseRecordingSystem();
  for (int i = 0; i < kMaxScriptHandles; ++i) {
    Emit(OP_FILE_OPEN, {0, kGenericRead, kOpenExisting, S("file")});
  }
  Emit(OP_GET_FLAG, {1, RF_ERROR_COUNT});
  Emit(OP_FILE_OPEN, {2, kGenericRead, kOpenExisting, S("file")});  // one too many
  Emit(OP_FIND_FIRST, {3, 4, S("*")});                              // no room either
  Emit(OP_FILE_CLOSE, {0});                                         // the last one
  Emit(OP_FILE_OPEN, {5, kGenericRead, kOpenExisting, S("file")});
  Emit(OP_RETURN);
  EXPECT_EQ(Run(), 0);
  const std::string last = std::to_string(100 + kMaxScriptHandles - 1);
  const std::string refused = std::to_string(100 + kMaxScriptHandles);
  EXPECT_EQ(Var(1), "0");
  EXPECT_EQ(Var(2), "");
  EXPECT_EQ(Var(4), "");
  EXPECT_EQ(Var(5), std::to_string(100 + kMaxScriptHandles + 1));
  EXPECT_EQ(systemCalls,
            (std::vector<std::string>{"close " + refused, "findclose 200", "close " + last}));
  EXPECT_EQ(Errors(), 2);
}

}  // namespace
}  // namespace kiln
