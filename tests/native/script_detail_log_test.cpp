// LogDetail's lines: nothing before a detail list exists, the replace mode
// of extraction progress, the list and status switches, and the overlong
// line that is dropped.
#include <string>
#include <vector>

#include "tests/native/runner_script.h"

namespace kiln {
namespace {

// A list and a status text that keep what they were sent.
struct FakeLog {
  std::vector<std::string> lines;
  std::string status;
  int statusUpdates = 0;
  int listUpdates = 0;
};
FakeLog Fake;
int List, Status;

class DetailLog : public test::ScriptRun {
 protected:
  void SetUp() override {
    ScriptRun::SetUp();
    Fake = FakeLog();
    DetailWindows.setStatus = [](void* status, const char* text) {
      EXPECT_EQ(status, &Status);
      Fake.status = text;
      ++Fake.statusUpdates;
    };
    DetailWindows.itemCount = [](void* list) {
      EXPECT_EQ(list, &List);
      return int32_t(Fake.lines.size());
    };
    DetailWindows.putLine = [](void* list, int32_t index, const char* text, bool replace) {
      EXPECT_EQ(list, &List);
      ++Fake.listUpdates;
      if (replace) {
        Fake.lines.at(size_t(index)) = text;
      } else {
        EXPECT_EQ(size_t(index), Fake.lines.size());
        Fake.lines.insert(Fake.lines.begin() + index, text);
      }
    };
  }
  void Attach() {
    Load();
    detailList = &List;
    statusText = &Status;
  }
  static void Mode(int32_t bits) { RuntimeFlags[RF_DETAIL_LOG_MODE] = bits; }
};

TEST_F(DetailLog, NothingHappensBeforeTheListExists) {
  int32_t text = S("Extract: ");
  Load();
  LogDetail("file.txt", text);
  Mode(DETAIL_REPLACE_LAST);
  LogDetail("... 50%", 0);
  EXPECT_EQ(Fake.statusUpdates + Fake.listUpdates, 0);
  EXPECT_STREQ(logBuffer, "");
}

TEST_F(DetailLog, ReplaceModeRewritesTheLastLine) {
  SetVar(0, "app.exe");
  int32_t extract = S("Extract: $0");
  int32_t unused = S("not expanded in replace mode");
  int32_t extractOnly = S("Extract: ");
  Attach();
  LogDetail(nullptr, extract);
  Mode(DETAIL_REPLACE_LAST);
  LogDetail("... 10%", unused);
  LogDetail("... 100%", 0);
  EXPECT_EQ(Fake.lines, (std::vector<std::string>{"Extract: app.exe... 100%"}));
  EXPECT_EQ(Fake.status, "Extract: app.exe... 100%");
  EXPECT_STREQ(logBuffer, "Extract: app.exe");  // cut back to the base
  Mode(0);
  LogDetail("readme.txt", extractOnly);
  EXPECT_EQ(Fake.lines,
            (std::vector<std::string>{"Extract: app.exe... 100%", "Extract: readme.txt"}));
}

TEST_F(DetailLog, ReplaceModeOnAnEmptyListChangesNoLine) {
  Attach();
  Mode(DETAIL_REPLACE_LAST);
  LogDetail("... 5%", 0);
  EXPECT_TRUE(Fake.lines.empty());
  EXPECT_EQ(Fake.listUpdates, 0);
  EXPECT_EQ(Fake.status, "... 5%");
}

TEST_F(DetailLog, SwitchesLeaveTheListOrTheStatusAlone) {
  int32_t first = S("first"), second = S("second"), third = S("third");
  Attach();
  Mode(DETAIL_NO_LIST);
  LogDetail(nullptr, first);
  EXPECT_TRUE(Fake.lines.empty());
  EXPECT_EQ(Fake.status, "first");
  Mode(DETAIL_NO_STATUS);
  LogDetail(nullptr, second);
  EXPECT_EQ(Fake.lines, (std::vector<std::string>{"second"}));
  EXPECT_EQ(Fake.status, "first");
  Mode(DETAIL_NO_LIST | DETAIL_NO_STATUS);
  LogDetail(nullptr, third);
  EXPECT_EQ(Fake.lines.size(), 1u);
  EXPECT_EQ(Fake.status, "first");
  EXPECT_STREQ(logBuffer, "third");
}

TEST_F(DetailLog, AnOverlongLineIsDroppedWhole) {
  const std::string base(8000, 'p');
  SetVar(0, base);
  int32_t fullBase = S("$0");
  int32_t newBase = S("new base $0");  // 8009 characters
  Attach();
  LogDetail(std::string(kLogBufferSize - 1 - 8000, 'x').c_str(), fullBase);
  ASSERT_EQ(Fake.lines.size(), 1u);
  EXPECT_EQ(Fake.lines[0].size(), size_t(kLogBufferSize - 1));
  EXPECT_EQ(Fake.status.size(), size_t(kLogBufferSize - 1));

  LogDetail(std::string(kLogBufferSize - 8009, 'y').c_str(), newBase);
  EXPECT_EQ(Fake.lines.size(), 1u);
  EXPECT_EQ(Fake.statusUpdates, 1);
  EXPECT_TRUE(std::string(logBuffer) == "new base " + base);  // keeps the expanded base

  // In replace mode the kept base is extended by the next text.
  Mode(DETAIL_REPLACE_LAST);
  LogDetail(" done", 0);
  ASSERT_EQ(Fake.lines.size(), 1u);
  EXPECT_TRUE(Fake.lines[0] == "new base " + base + " done");
}

// The run log's copy: every new list line, with a list or without one (a
// silent run), never the progress that rewrites a line, never a line kept
// off the list.
TEST_F(DetailLog, NewLinesAreCopiedWithOrWithoutAList) {
  static std::vector<std::string> copied;
  copied.clear();
  DetailLineCopy = [](const char* line) { copied.push_back(line); };
  SetVar(0, "app.exe");
  int32_t extract = S("Extract: $0");
  int32_t hidden = S("kept off the list");
  int32_t statusless = S("not on the status line");
  for (bool withList : {false, true}) {
    SCOPED_TRACE(withList ? "with a list" : "silent");
    copied.clear();
    Fake = FakeLog();
    Mode(0);
    if (withList) {
      Attach();
    } else {
      Load();
    }
    LogDetail(nullptr, extract);
    Mode(DETAIL_REPLACE_LAST);
    LogDetail("... 50%", 0);
    Mode(DETAIL_NO_LIST);
    LogDetail(nullptr, hidden);
    Mode(DETAIL_NO_STATUS);
    LogDetail("!", statusless);
    EXPECT_EQ(copied, (std::vector<std::string>{"Extract: app.exe", "not on the status line!"}));
    // The list shows the progress the copy leaves out.
    const std::vector<std::string> shown = {"Extract: app.exe... 50%", "not on the status line!"};
    EXPECT_EQ(Fake.lines, withList ? shown : std::vector<std::string>());
    detailList = nullptr;
  }
  DetailLineCopy = nullptr;
}

}  // namespace
}  // namespace kiln
