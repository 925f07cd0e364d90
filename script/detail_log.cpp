// The text of a detail-log line and the choice of what it updates; the
// windows are reached through DetailWindows.
#include "script/detail_log.h"

#include "base/path_text.h"
#include "format/script_image.h"
#include "script/expand.h"
#include "script/runtime_state.h"

namespace kiln {

void* detailList;
void* statusText;
char logBuffer[kLogBufferSize];
DetailLogWindows DetailWindows;
void (*DetailLineCopy)(const char* line);

void LogDetail(const char* text, int32_t ref) {
  if (!detailList && !DetailLineCopy) return;
  // Read once: a plug-in or the other thread may change the word meanwhile.
  int32_t mode = RuntimeFlags[RF_DETAIL_LOG_MODE];
  bool replace = (mode & DETAIL_REPLACE_LAST) != 0;
  if (!replace) ExpandString(logBuffer, ref);
  int32_t base = BoundedLength(logBuffer, kLogBufferSize - 1);
  if (text) {
    int32_t extra = BoundedLength(text, kLogBufferSize);
    if (base + extra >= kLogBufferSize) return;
    for (int32_t i = 0; i <= extra; ++i) logBuffer[base + i] = i < extra ? text[i] : 0;
  }
  if (detailList && !(mode & DETAIL_NO_STATUS)) DetailWindows.setStatus(statusText, logBuffer);
  if (detailList && !(mode & DETAIL_NO_LIST)) {
    // Replace mode on an empty list has no line to change.
    int32_t index = DetailWindows.itemCount(detailList) - (replace ? 1 : 0);
    if (index >= 0) DetailWindows.putLine(detailList, index, logBuffer, replace);
  }
  if (DetailLineCopy && !replace && !(mode & DETAIL_NO_LIST)) DetailLineCopy(logBuffer);
  if (replace) logBuffer[base] = 0;
}

}  // namespace kiln
