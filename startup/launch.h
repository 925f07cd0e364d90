#ifndef KILN_STARTUP_LAUNCH_H
#define KILN_STARTUP_LAUNCH_H

namespace kiln {

// The exit code of a run that failed: the installation failed or was
// refused at its start, or the installer is damaged.
constexpr int kExitFailed = 2;

// Runs the installation (or uninstallation) once the data block is loaded;
// returns the launch result that becomes the exit code. `installDirGiven`:
// the command line named the installation directory (" /D="), so a refusal
// of it is logged.
int Launch(bool installDirGiven);

}  // namespace kiln

#endif
