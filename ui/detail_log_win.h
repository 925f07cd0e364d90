// Attaching the install-files page's windows to the detail log.
#ifndef KILN_UI_DETAIL_LOG_WIN_H
#define KILN_UI_DETAIL_LOG_WIN_H

#include <windows.h>

namespace kiln {

// Called by the install-files page when it sets up: from now on LogDetail
// writes to `list` (a list view with one column) and `status` (a static
// text). The handles stay after the page is destroyed; messages to them
// then have no effect.
void AttachDetailLog(HWND list, HWND status);

}  // namespace kiln

#endif
