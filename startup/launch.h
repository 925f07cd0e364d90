#ifndef KILN_STARTUP_LAUNCH_H
#define KILN_STARTUP_LAUNCH_H

namespace kiln {

// Runs the installation (or uninstallation) once the data block is loaded;
// returns the launch result that becomes the exit code.
int Launch();

}  // namespace kiln

#endif
