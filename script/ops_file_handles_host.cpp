// The handle instructions' system functions on a host without Win32: POSIX
// files and glob(3) patterns, close enough for the instructions to run
// natively. Scripts write Windows paths (a cleaned path has no forward
// slash left), so backslashes are taken for slashes. A file handle is the descriptor; a find handle
// is the address of the glob result, so on a 64-bit host it lies above 4 GiB like a Windows find
// handle. Unlike FindFirstFileA, a pattern never yields "." or "..".
#include <fcntl.h>
#include <glob.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "script/ops_file_handles_system.h"

namespace kiln {

namespace {

constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;

enum : uint32_t {
  kCreateNew = 1,
  kCreateAlways = 2,
  kOpenExisting = 3,
  kOpenAlways = 4,
  kTruncateExisting = 5,
};

constexpr int kHostPathSize = 8192;

// `path` with its backslashes turned into slashes; false when too long.
bool HostPath(const char* path, char (&out)[kHostPathSize]) {
  size_t length = strlen(path);
  if (length >= sizeof out) return false;
  for (size_t i = 0; i <= length; ++i) out[i] = path[i] == '\\' ? '/' : path[i];
  return true;
}

struct FindState {
  glob_t matches;
  size_t next;
};

intptr_t OpenScriptFile(const char* path, uint32_t access, uint32_t disposition) {
  bool read = access & kGenericRead, write = access & kGenericWrite;
  int flags = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case kCreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
    case kCreateAlways:
      flags |= O_CREAT | O_TRUNC;
      break;
    case kOpenExisting:
      break;
    case kOpenAlways:
      flags |= O_CREAT;
      break;
    case kTruncateExisting:
      flags |= O_TRUNC;
      break;
    default:
      return kInvalidHandle;
  }
  char hostPath[kHostPathSize];
  if (!HostPath(path, hostPath)) return kInvalidHandle;
  int descriptor = open(hostPath, flags, 0644);
  return descriptor < 0 ? kInvalidHandle : intptr_t(descriptor);
}

void CloseFile(intptr_t file) { close(int(file)); }

bool WriteBytes(intptr_t file, const void* data, uint32_t size) {
  return write(int(file), data, size) >= 0;
}

bool ReadByte(intptr_t file, uint8_t* byte) { return read(int(file), byte, 1) == 1; }

int32_t SeekFile(intptr_t file, int32_t distance, uint32_t method) {
  int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : method == 2 ? SEEK_END : -1;
  if (whence < 0) return -1;
  off_t position = lseek(int(file), distance, whence);
  return position < 0 ? -1 : int32_t(position);
}

// The last element of the next match, as cFileName holds only the name.
bool TakeName(FindState& state, char* name) {
  if (state.next >= state.matches.gl_pathc) return false;
  const char* path = state.matches.gl_pathv[state.next++];
  const char* slash = strrchr(path, '/');
  const char* last = slash ? slash + 1 : path;
  size_t length = strlen(last);
  if (length >= size_t(kFindNameSize)) length = kFindNameSize - 1;
  memcpy(name, last, length);
  name[length] = 0;
  return true;
}

void CloseFind(intptr_t find) {
  FindState* state = reinterpret_cast<FindState*>(find);
  globfree(&state->matches);
  free(state);
}

intptr_t FindFirst(const char* pattern, char* name) {
  char hostPattern[kHostPathSize];
  if (!HostPath(pattern, hostPattern)) return kInvalidHandle;
  FindState* state = static_cast<FindState*>(calloc(1, sizeof(FindState)));
  if (!state) return kInvalidHandle;
  if (glob(hostPattern, 0, nullptr, &state->matches) != 0 || !TakeName(*state, name)) {
    CloseFind(reinterpret_cast<intptr_t>(state));
    return kInvalidHandle;
  }
  return reinterpret_cast<intptr_t>(state);
}

bool FindNext(intptr_t find, char* name) {
  return TakeName(*reinterpret_cast<FindState*>(find), name);
}

}  // namespace

HandleFunctions HandleSystem = {OpenScriptFile, CloseFile, WriteBytes, ReadByte,
                                SeekFile,       FindFirst, FindNext,   CloseFind};

}  // namespace kiln
