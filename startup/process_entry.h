// The process from its entry to ExitProcess: start-up, the temporary
// directory, the uninstaller's relaunch and the exit sequence.
#ifndef KILN_STARTUP_PROCESS_ENTRY_H
#define KILN_STARTUP_PROCESS_ENTRY_H

#include <stdint.h>

#include "startup/command_line.h"

namespace kiln {

// DBF_SILENT and DBF_NO_CRC from the command line, for LocateDataBlock.
extern uint32_t StartupFlags;
// The message shown before exit code 2; null once a road has succeeded.
extern const char* FatalMessage;

// Starts up, runs the launch sequence (or relaunches an uninstaller copy)
// and ends the process.
[[noreturn]] void ProcessEntry();

// Cleans VAR_TEMP, gives it a trailing backslash and proves it writable by
// creating a probe file, whose name is left in VAR_LANGUAGE.
bool PrepareTempDir();

// Every start that runs the script: no fatal message from here on, no exit
// code set by the script yet (-1); returns Launch()'s result, which is
// told whether the command line gave " /D=".
int TakeLaunchRoad(bool installDirGiven);

// The uninstaller started by the user copies itself into VAR_TEMP's
// "~kvu.tmp" and starts the copy; the copy (" _?=" on its command line)
// launches on its installation directory. A "/LOG=" argument reaches the
// copy as `fullLogPath`. Returns the exit code; sets FatalMessage.
int TakeUninstallerRoad(const CommandLineScan& scan, const char* fullLogPath);

// Closes the executable and the cache file (which then vanishes), unloads
// the plug-ins (script/plugins.h), then removes VAR_PLUGINS_DIR with
// everything in it, scheduling for the next reboot what cannot go now.
void ShutdownCleanup();

// Cleanup, the fatal message (exit code 2), the reboot and the exit code
// the script set, in this order.
[[noreturn]] void FinishProcess(int exitCode);

}  // namespace kiln

#endif
