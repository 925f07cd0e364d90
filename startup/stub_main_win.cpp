// The stub's entry point: everything happens in ProcessEntry, which ends
// the process itself.
#include <windows.h>

#include "startup/process_entry.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { kiln::ProcessEntry(); }
