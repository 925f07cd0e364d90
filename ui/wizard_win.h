// The windows of the wizard that the launch sequence creates, and what the
// lower layers reach of the interface through the hooks they declare.
#ifndef KILN_UI_WIZARD_WIN_H
#define KILN_UI_WIZARD_WIN_H

namespace kiln {

// Icon kMainIconId at the system's default size, loaded by Launch (HICON).
extern void* MainIcon;
// The gradient window behind the wizard (HWND), or null when the script
// asks for none.
extern void* BackgroundWindow;

// SelectLanguage: ChooseLanguage with CaptionText, then the caption onto
// the background window when there is one.
void SelectLanguage();

// Fills in the script engine's system functions (ConnectRunnerSystem) and
// the hooks through which the script engine and the data-block reader
// reach the interface: the message box of RunnerSystem and the loading
// window's progress. Start-up calls it before anything runs.
void ConnectInterface();

}  // namespace kiln

#endif
