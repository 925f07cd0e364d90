// The table the frame picks a page's dialog procedure from, by page kind,
// and what the pages share.
#include "script/frame_state.h"
#include "ui/pages_win.h"
#include "ui/size_text.h"

namespace kiln {

const DLGPROC PageProcTable[5] = {LicenceDialogProc, ComponentsDialogProc, DirectoryDialogProc,
                                  InstFilesDialogProc, ConfirmDialogProc};

void ShowSize(uint32_t sizeKb, int controlId, int32_t prefixRef) {
  static char text[kSizeTextSize];
  SetDlgItemTextA(static_cast<HWND>(Frame.pageWindow), controlId,
                  FormatSizeText(text, sizeKb, prefixRef));
}

}  // namespace kiln
