// The detail log without windows: its lines are kept in a vector the test
// reads back.
#ifndef KILN_TESTS_NATIVE_DETAIL_CAPTURE_H
#define KILN_TESTS_NATIVE_DETAIL_CAPTURE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "script/detail_log.h"

namespace kiln::test {

// Attaches `lines` as the detail list: a line is inserted at the index
// LogDetail gives or, in replace mode, overwrites the line there; the status
// line goes nowhere. `lines` must outlive the capture.
namespace capture {
using Lines = std::vector<std::string>;
inline KILN_REGISTER_ARGS void SetStatus(void*, const char*) {}
inline KILN_REGISTER_ARGS int32_t ItemCount(void* list) {
  return int32_t(static_cast<Lines*>(list)->size());
}
inline KILN_REGISTER_ARGS void PutLine(void* list, int32_t index, const char* text, bool replace) {
  Lines& kept = *static_cast<Lines*>(list);
  if (replace) {
    kept[size_t(index)] = text;
  } else {
    kept.insert(kept.begin() + index, text);
  }
}
}  // namespace capture

inline void CaptureDetailLines(std::vector<std::string>& lines) {
  detailList = &lines;
  DetailWindows.setStatus = capture::SetStatus;
  DetailWindows.itemCount = capture::ItemCount;
  DetailWindows.putLine = capture::PutLine;
}

// Detaches the list again: LogDetail logs nothing.
inline void StopDetailCapture() {
  detailList = nullptr;
  DetailWindows = DetailLogWindows{};
}

}  // namespace kiln::test

#endif
