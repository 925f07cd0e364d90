#include "ui/message_box_win.h"

#include "base/system_helpers_win.h"
#include "resources/resource_ids.h"
#include "script/frame_state.h"
#include "script/runtime_state.h"

namespace kiln {

char CaptionText[8192];
MSGBOXPARAMSA MessageBoxRecord;

namespace {

constexpr UINT kBoxStyleMask = (1u << kSilentAnswerShift) - 1;

}  // namespace

KILN_REGISTER_ARGS int ShowMessage(const char* text, MessageStyle style) {
  int silentAnswer = static_cast<int>(style >> kSilentAnswerShift);
  if (RuntimeFlags[RF_SILENT] != 0 && silentAnswer != 0) return silentAnswer;

  UINT boxStyle = style & kBoxStyleMask;
  // A right-to-left language mirrors the alignment the caller asked for.
  if (RuntimeFlags[RF_RIGHT_TO_LEFT] != 0) boxStyle ^= MB_RIGHT | MB_RTLREADING;

  MessageBoxRecord.cbSize = sizeof MessageBoxRecord;
  MessageBoxRecord.hwndOwner = static_cast<HWND>(Frame.frameWindow);
  MessageBoxRecord.hInstance = ModuleInstance;
  MessageBoxRecord.lpszText = text;
  MessageBoxRecord.lpszCaption = CaptionText;
  MessageBoxRecord.dwStyle = boxStyle;
  MessageBoxRecord.lpszIcon = MAKEINTRESOURCEA(kMainIconId);
  MessageBoxRecord.dwContextHelpId = 0;
  MessageBoxRecord.lpfnMsgBoxCallback = nullptr;
  MessageBoxRecord.dwLanguageId = 0;
  return MessageBoxIndirectA(&MessageBoxRecord);
}

}  // namespace kiln
