#include "ui/control_colors_win.h"

#include <stdint.h>

#include "format/script_image.h"

namespace kiln {

namespace {

// Where the brush of a record is kept. The record's own `brush` word is 32
// bits wide: a 32-bit runtime keeps the handle there, a 64-bit one in a
// table keyed by the record's address, which grows with the records that
// make brushes so that every record keeps its own.
#if UINTPTR_MAX == UINT32_MAX

HBRUSH RecordBrush(const ControlColors* record) {
  return reinterpret_cast<HBRUSH>(uintptr_t(record->brush));
}

bool KeepBrush(ControlColors* record, HBRUSH brush) {
  record->brush = uint32_t(reinterpret_cast<uintptr_t>(brush));
  return true;
}

#else

struct BrushEntry {
  const ControlColors* record;
  HBRUSH brush;
};

BrushEntry* BrushTable;
uint32_t BrushCount;
uint32_t BrushCapacity;

constexpr uint32_t kFirstBrushCapacity = 16;

BrushEntry* EntryOf(const ControlColors* record) {
  for (uint32_t i = 0; i < BrushCount; ++i) {
    if (BrushTable[i].record == record) return &BrushTable[i];
  }
  return nullptr;
}

HBRUSH RecordBrush(const ControlColors* record) {
  BrushEntry* entry = EntryOf(record);
  return entry ? entry->brush : nullptr;
}

// False when the record is new and the table cannot grow.
bool KeepBrush(ControlColors* record, HBRUSH brush) {
  BrushEntry* entry = EntryOf(record);
  if (!entry) {
    if (BrushCount == BrushCapacity) {
      uint32_t capacity = BrushCapacity ? 2 * BrushCapacity : kFirstBrushCapacity;
      void* table = GlobalAlloc(GPTR, capacity * sizeof(BrushEntry));
      if (!table) return false;
      if (BrushTable) {
        CopyMemory(table, BrushTable, BrushCount * sizeof(BrushEntry));
        GlobalFree(BrushTable);
      }
      BrushTable = static_cast<BrushEntry*>(table);
      BrushCapacity = capacity;
    }
    entry = &BrushTable[BrushCount++];
    entry->record = record;
  }
  entry->brush = brush;
  return true;
}

#endif

COLORREF ResolveColor(uint32_t value, bool systemIndex) {
  return systemIndex ? GetSysColor(int(value)) : COLORREF(value);
}

}  // namespace

HBRUSH ApplyControlColors(UINT message, HDC dc, HWND control) {
  if (message < WM_CTLCOLOREDIT || message > WM_CTLCOLORSTATIC) return nullptr;
  ControlColors* record =
      reinterpret_cast<ControlColors*>(GetWindowLongPtrA(control, GWLP_USERDATA));
  if (!record) return nullptr;
  uint8_t flags = uint8_t(record->flags);
  COLORREF text = ResolveColor(record->textColor, flags & CC_TEXT_SYSCOLOR);
  if (flags & CC_TEXT) SetTextColor(dc, text);
  SetBkMode(dc, int(record->backMode));
  COLORREF back = ResolveColor(record->backColor, flags & CC_BACK_SYSCOLOR);
  if (flags & CC_BACK) SetBkColor(dc, back);
  HBRUSH brush = RecordBrush(record);
  if (flags & CC_BRUSH) {
    if (brush) DeleteObject(brush);
    // The record has no hatch or pattern value: hatched and pattern
    // styles get 0 for it.
    LOGBRUSH style = {record->brushStyle, back, 0};
    brush = CreateBrushIndirect(&style);
    if (!KeepBrush(record, brush)) {
      DeleteObject(brush);
      brush = nullptr;
    }
  }
  return brush;
}

}  // namespace kiln
