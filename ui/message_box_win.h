// The message box every part of the runtime shows: over the wizard frame,
// with the installer's caption and icon, or not at all when the run is
// silent and the style names an answer.
#ifndef KILN_UI_MESSAGE_BOX_WIN_H
#define KILN_UI_MESSAGE_BOX_WIN_H

#include <windows.h>

#include "base/messages.h"
#include "base/register_args.h"

namespace kiln {

// The caption of every message box; "错误" until a language is chosen.
extern char CaptionText[8192];

// Shows `text` with CaptionText over the wizard frame, or returns the
// silent answer at once when the run is silent and the style has one.
// Not re-entrant: it fills MessageBoxRecord, which stays readable after.
KILN_REGISTER_ARGS int ShowMessage(const char* text, MessageStyle style);
extern MSGBOXPARAMSA MessageBoxRecord;

}  // namespace kiln

#endif
