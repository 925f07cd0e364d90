// The detail log of the install-files page: a status line and a list that
// keeps every logged line. LogDetail does nothing until the page has
// attached its windows (ui/detail_log_win.h), so every instruction may log
// before a wizard exists and in a silent run.
//
// RuntimeFlags detailLogMode steers each call:
//   DETAIL_REPLACE_LAST  nothing new is expanded: the text left in
//                        logBuffer by the previous call is the base, the
//                        line replaces the last list line, and logBuffer is
//                        cut back to the base afterwards
//   DETAIL_NO_LIST       the list is left alone
//   DETAIL_NO_STATUS     the status line is left alone
#ifndef KILN_SCRIPT_DETAIL_LOG_H
#define KILN_SCRIPT_DETAIL_LOG_H

#include <stdint.h>

#include "base/register_args.h"

namespace kiln {

constexpr int32_t kLogBufferSize = 16384;

// The page's list view and status text; null until an install-files page
// has been set up, and kept after it is destroyed.
extern void* detailList;
extern void* statusText;
// The line being logged; in replace mode the base of the next line.
extern char logBuffer[kLogBufferSize];

// How LogDetail reaches the windows; set together with detailList.
struct DetailLogWindows {
  KILN_REGISTER_ARGS void (*setStatus)(void* status, const char* text);
  KILN_REGISTER_ARGS int32_t (*itemCount)(void* list);
  // Inserts the line at `index` (the count: at the end) or, with `replace`,
  // replaces line `index`; then scrolls it into view.
  KILN_REGISTER_ARGS void (*putLine)(void* list, int32_t index, const char* text, bool replace);
};
extern DetailLogWindows DetailWindows;

// Receives every line the list gets as a new line (not the replacements
// of replace mode), whether a list exists or not: the run log of a silent
// run sees what a wizard would have shown. Null for none.
extern void (*DetailLineCopy)(const char* line);

// Logs string reference `ref` (expanded; 0 is the empty text) followed by
// `text` (null for none). A line of 16384 bytes or more is dropped whole.
// In replace mode `ref` is not used: the base is the previous line.
void LogDetail(const char* text, int32_t ref);

}  // namespace kiln

#endif
