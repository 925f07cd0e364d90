// The stub's entry point. The stub links no C runtime: Windows calls this
// function directly, nothing runs before it (the runtime has no static
// constructors), and ProcessEntry ends the process itself.
#include <windows.h>

#include "startup/process_entry.h"

extern "C" [[noreturn]] void WINAPI StubEntry() { kiln::ProcessEntry(); }
