#include <windows.h>

#include "startup/launch.h"
#include "startup/select_language.h"
#include "startup/system_helpers.h"

namespace kiln {

void SelectLanguage() {
  ChooseLanguage(CaptionText);
  if (BackgroundWindow) SetWindowTextA(static_cast<HWND>(BackgroundWindow), CaptionText);
}

}  // namespace kiln
