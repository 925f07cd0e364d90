// The table the frame picks a page's dialog procedure from, by page kind,
// and what the pages share.
#include "base/system_helpers_win.h"
#include "script/frame_state.h"
#include "ui/pages_win.h"
#include "ui/size_text.h"

namespace kiln {

const DLGPROC PageProcTable[5] = {LicenceDialogProc, ComponentsDialogProc, DirectoryDialogProc,
                                  InstFilesDialogProc, ConfirmDialogProc};

void LoadRichEditControl() {
  if (!LoadSystemLibrary("RichEd20")) LoadSystemLibrary("RichEd32");
  // Where only the old control exists, the licence page's class is made
  // from it. A class that cannot be found is not registered half-filled.
  static WNDCLASSA record;
  if (!GetClassInfoA(nullptr, "RichEdit20A", &record) &&
      GetClassInfoA(nullptr, "RichEdit", &record)) {
    record.lpszClassName = "RichEdit20A";
    RegisterClassA(&record);
  }
}

void ShowSize(uint32_t sizeKb, int controlId, int32_t prefixRef) {
  static char text[kSizeTextSize];
  SetDlgItemTextA(static_cast<HWND>(Frame.pageWindow), controlId,
                  FormatSizeText(text, sizeKb, prefixRef));
}

}  // namespace kiln
