// ApplyControlColors on a memory device context: what each flag sets, the
// messages it answers, and the brushes it makes and replaces.
#include <gtest/gtest.h>

#include <windows.h>
#include <stdint.h>

#include <vector>

#include "format/script_image.h"
#include "ui/control_colors_win.h"

namespace kiln {
namespace {

// Starting colours that differ from the RGB values in the tables below, so a colour left alone can
// be told from one that was set.
constexpr COLORREF kTextBefore = RGB(1, 1, 1);
constexpr COLORREF kBackBefore = RGB(2, 2, 2);

class ControlColorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dc_ = CreateCompatibleDC(nullptr);
    control_ = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                               nullptr);
    // TearDown still runs after a skip, so it checks control_ before destroying it.
    if (!control_) GTEST_SKIP() << "needs an X display";
    Reset();
  }
  void TearDown() override {
    if (control_) DestroyWindow(control_);
    DeleteDC(dc_);
  }
  // Colours and mode stay in the device context from one call to the next; without this a table
  // row could pass on what the row before it had set.
  void Reset() {
    SetTextColor(dc_, kTextBefore);
    SetBkColor(dc_, kBackBefore);
    SetBkMode(dc_, OPAQUE);
  }
  // The control carries the record's address, not a copy, in its user data, so the record has to
  // outlive every message sent for that control.
  HBRUSH Apply(ControlColors& record, UINT message = WM_CTLCOLORSTATIC) {
    SetWindowLongPtrA(control_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&record));
    return ApplyControlColors(message, dc_, control_);
  }
  static LOGBRUSH BrushOf(HBRUSH brush) {
    LOGBRUSH info = {};
    GetObjectA(brush, sizeof info, &info);
    return info;
  }
  // GetObjectType returns 0 for a handle whose object has been deleted, which is how the tests see
  // that a replaced brush is gone.
  static bool Alive(HBRUSH brush) { return GetObjectType(brush) == OBJ_BRUSH; }
  // A record at an address of its own for the rest of the process, as
  // records in the script image are: the brushes are kept by record.
  static ControlColors& NewRecord(const ControlColors& contents) {
    // Slots are handed out once and not returned, so no record inherits a brush made for an
    // earlier one. The tests below take 53 of the 256. Past the end the EXPECT reports it, and the
    // modulo keeps the index inside the array.
    static ControlColors pool[256];
    static size_t used;
    EXPECT_LT(used, sizeof pool / sizeof pool[0]);
    ControlColors& record = pool[used++ % (sizeof pool / sizeof pool[0])];
    record = contents;
    return record;
  }

  HDC dc_ = nullptr;
  HWND control_ = nullptr;
};

TEST_F(ControlColorsTest, EachFlagSetsItsPart) {
  const COLORREF windowText = GetSysColor(COLOR_WINDOWTEXT);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  struct Case {
    uint32_t flags;
    // Each colour is an RGB value or, with the matching SYSCOLOR flag, a system colour index such
    // as COLOR_HIGHLIGHT.
    uint32_t textColor, backColor, backMode;
    COLORREF text, back;
  } cases[] = {
      {0, RGB(10, 20, 30), RGB(40, 50, 60), TRANSPARENT, kTextBefore, kBackBefore},
      {CC_TEXT, RGB(10, 20, 30), RGB(40, 50, 60), OPAQUE, RGB(10, 20, 30), kBackBefore},
      {CC_TEXT | CC_TEXT_SYSCOLOR, COLOR_WINDOWTEXT, 0, TRANSPARENT, windowText, kBackBefore},
      {CC_TEXT_SYSCOLOR, COLOR_WINDOWTEXT, 0, TRANSPARENT, kTextBefore, kBackBefore},
      {CC_BACK, 0, RGB(40, 50, 60), OPAQUE, kTextBefore, RGB(40, 50, 60)},
      {CC_BACK | CC_BACK_SYSCOLOR, 0, COLOR_HIGHLIGHT, OPAQUE, kTextBefore, highlight},
      // Only the low byte of the flags counts.
      {0x100 | CC_TEXT, RGB(7, 8, 9), 0, OPAQUE, RGB(7, 8, 9), kBackBefore},
      {0x100, RGB(7, 8, 9), 0, OPAQUE, kTextBefore, kBackBefore},
  };
  // The mode is applied in every row, even with no flags. CC_TEXT_SYSCOLOR alone changes no
  // colour: it only says how to read textColor once CC_TEXT is set. No row has CC_BRUSH and each
  // record is new, so the returned brush is null.
  for (const Case& c : cases) {
    Reset();
    ControlColors& record = NewRecord({c.textColor, c.backColor, BS_SOLID, 0, c.backMode, c.flags});
    EXPECT_EQ(Apply(record), nullptr) << "flags " << c.flags;
    EXPECT_EQ(GetTextColor(dc_), c.text) << "flags " << c.flags;
    EXPECT_EQ(GetBkColor(dc_), c.back) << "flags " << c.flags;
    EXPECT_EQ(GetBkMode(dc_), int(c.backMode)) << "flags " << c.flags;
  }
}

TEST_F(ControlColorsTest, AnswersOnlyTheSixColourMessagesOfControlsWithARecord) {
  ControlColors& record =
      NewRecord({RGB(10, 20, 30), RGB(40, 50, 60), BS_SOLID, 0, TRANSPARENT, CC_TEXT | CC_BRUSH});
  // The six messages have consecutive numbers from WM_CTLCOLOREDIT to WM_CTLCOLORSTATIC, so the
  // loop includes its upper end.
  for (UINT message = WM_CTLCOLOREDIT; message <= WM_CTLCOLORSTATIC; ++message) {
    EXPECT_NE(Apply(record, message), nullptr) << message;
  }
  // WM_CTLCOLORMSGBOX is the number just below that range and WM_CTLCOLORSTATIC + 1 the one just
  // above, so both edges are tried. The record could set the text colour, so an unchanged colour
  // means it was not applied.
  for (UINT message : {UINT(WM_CTLCOLORMSGBOX), UINT(WM_CTLCOLORSTATIC + 1), UINT(WM_PAINT)}) {
    Reset();
    EXPECT_EQ(Apply(record, message), nullptr) << message;
    EXPECT_EQ(GetTextColor(dc_), kTextBefore) << message;
  }
  // Zero user data means the control has no record: the answer is null and the device context
  // keeps its opaque mode.
  SetWindowLongPtrA(control_, GWLP_USERDATA, 0);
  Reset();
  EXPECT_EQ(ApplyControlColors(WM_CTLCOLORSTATIC, dc_, control_), nullptr);
  EXPECT_EQ(GetBkMode(dc_), OPAQUE);
}

TEST_F(ControlColorsTest, BrushFollowsStyleAndBackColour) {
  struct Case {
    uint32_t style, backColor, flags;
    COLORREF color;
  } cases[] = {
      {BS_SOLID, RGB(40, 50, 60), CC_BRUSH, RGB(40, 50, 60)},
      {BS_SOLID, COLOR_HIGHLIGHT, CC_BRUSH | CC_BACK_SYSCOLOR, GetSysColor(COLOR_HIGHLIGHT)},
      {BS_NULL, RGB(40, 50, 60), CC_BRUSH, 0},
  };
  for (const Case& c : cases) {
    // CC_BACK is not set in any row: the brush takes backColor without it, and CC_BACK_SYSCOLOR
    // still makes that an index.
    ControlColors& record = NewRecord({0, c.backColor, c.style, 0, TRANSPARENT, c.flags});
    HBRUSH brush = Apply(record);
    ASSERT_TRUE(Alive(brush)) << c.flags;
    LOGBRUSH info = BrushOf(brush);
    EXPECT_EQ(info.lbStyle, c.style) << c.flags;
    // Windows ignores the colour of a BS_NULL brush, so only its style is compared.
    if (c.style == BS_SOLID) {
      EXPECT_EQ(info.lbColor, c.color) << c.flags;
    }
  }
}

TEST_F(ControlColorsTest, EveryMessageReplacesTheRecordsBrush) {
  ControlColors& record = NewRecord({0, RGB(40, 50, 60), BS_SOLID, 0, TRANSPARENT, CC_BRUSH});
  HBRUSH first = Apply(record);
  HBRUSH second = Apply(record);
  ASSERT_TRUE(Alive(second));
  EXPECT_FALSE(Alive(first));
  // A second control with the same record shares, and so replaces, it.
  HWND other =
      CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrA(other, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&record));
  // The brush is kept by record, not by control or message, so a different window and a different
  // message still delete the one made before.
  HBRUSH third = ApplyControlColors(WM_CTLCOLOREDIT, dc_, other);
  EXPECT_TRUE(Alive(third));
  EXPECT_FALSE(Alive(second));
  DestroyWindow(other);
  // Without CC_BRUSH the record still answers with the brush it made last.
  record.flags = 0;
  EXPECT_EQ(Apply(record), third);
  EXPECT_TRUE(Alive(third));
}

TEST_F(ControlColorsTest, ManyRecordsEachKeepTheirOwnBrush) {
  std::vector<ControlColors*> records;
  // Each record gets its own red value, so a brush handed back for the wrong record shows up in
  // its colour.
  for (int i = 0; i < 40; ++i)
    records.push_back(&NewRecord({0, RGB(i, 0, 0), BS_SOLID, 0, TRANSPARENT, CC_BRUSH}));
  std::vector<HBRUSH> first;
  // All 40 brushes are made before any is checked; otherwise a later record that displaced an
  // earlier one's brush would go unnoticed.
  for (ControlColors* record : records) first.push_back(Apply(*record));
  for (size_t i = 0; i < records.size(); ++i) {
    ASSERT_TRUE(Alive(first[i])) << i;
    EXPECT_EQ(BrushOf(first[i]).lbColor, RGB(i, 0, 0)) << i;
  }
  // Replacing the brush of every other record deletes those brushes only.
  for (size_t i = 0; i < records.size(); i += 2) {
    HBRUSH next = Apply(*records[i]);
    EXPECT_TRUE(Alive(next)) << i;
  }
  // The loop above replaced the brushes of records 0, 2, ... 38, so the first brushes of the odd
  // records are the ones still alive.
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(Alive(first[i]), i % 2 == 1) << i;
}

}  // namespace
}  // namespace kiln
