#ifndef KILN_STARTUP_LAUNCH_H
#define KILN_STARTUP_LAUNCH_H

namespace kiln {

// The icon group of the wizard and the message boxes.
constexpr int kMainIconId = 103;

// Runs the installation (or uninstallation) once the data block is loaded;
// returns the launch result that becomes the exit code.
int Launch();

// Icon kMainIconId at the system's default size, loaded by Launch (HICON).
extern void* MainIcon;
// The gradient window behind the wizard (HWND), or null when the script
// asks for none.
extern void* BackgroundWindow;

}  // namespace kiln

#endif
