// What the file and find handle instructions ask of the operating system,
// in one record of function addresses so that the instructions build and
// run on any host. The Windows build fills `HandleSystem` with the Win32
// functions (ops_file_handles_win.cpp), a native build with POSIX
// equivalents (ops_file_handles_host.cpp); tests replace single entries
// and put the record back afterwards.
//
// Handles are pointer-sized; kInvalidHandle (INVALID_HANDLE_VALUE) is the
// failure of the two opening functions.
#ifndef KILN_SCRIPT_OPS_FILE_HANDLES_SYSTEM_H
#define KILN_SCRIPT_OPS_FILE_HANDLES_SYSTEM_H

#include <stdint.h>

#include "base/register_args.h"

namespace kiln {

constexpr intptr_t kInvalidHandle = -1;
// cFileName of a find record: MAX_PATH bytes with the zero.
constexpr int kFindNameSize = 260;

struct HandleFunctions {
  // OpenFileKeepAttributes (CreateFileA with read sharing and the file's
  // attributes) with the desired access and the creation disposition.
  KILN_REGISTER_ARGS intptr_t (*openFile)(const char* path, uint32_t access, uint32_t disposition);
  // CloseHandle; a handle that is no longer valid has no effect.
  KILN_REGISTER_ARGS void (*closeFile)(intptr_t file);
  // WriteFile of `size` bytes: false when the call fails; a short write
  // counts as success.
  KILN_REGISTER_ARGS bool (*writeFile)(intptr_t file, const void* data, uint32_t size);
  // ReadFile of one byte: false when the call fails or reads none.
  KILN_REGISTER_ARGS bool (*readByte)(intptr_t file, uint8_t* byte);
  // SetFilePointer with no high part: the new position, or -1
  // (INVALID_SET_FILE_POINTER) when it fails.
  KILN_REGISTER_ARGS int32_t (*seekFile)(intptr_t file, int32_t distance, uint32_t method);
  // FindFirstFileA: the find handle and the first name in `name`
  // (kFindNameSize bytes), or kInvalidHandle.
  KILN_REGISTER_ARGS intptr_t (*findFirst)(const char* pattern, char* name);
  // FindNextFileA: the next name in `name`, or false.
  KILN_REGISTER_ARGS bool (*findNext)(intptr_t find, char* name);
  // FindClose.
  KILN_REGISTER_ARGS void (*findClose)(intptr_t find);
};

extern HandleFunctions HandleSystem;

}  // namespace kiln

#endif
