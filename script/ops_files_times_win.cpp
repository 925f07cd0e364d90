// Attributes, file times, version numbers and copies through the shell.
// version.dll is no known DLL, so it is loaded from the system directory
// when first needed instead of being imported.
#include <windows.h>
#include <shellapi.h>

#include "format/script_image.h"
#include "script/expand.h"
#include "script/ops_files.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "base/path_text.h"
#include "base/system_helpers_win.h"
#include "script/detail_log.h"
#include "script/frame_state.h"

namespace kiln {

namespace {

constexpr int32_t kCopyFailedText = LanguageString(6);

using VersionInfoSizeFunction = DWORD(WINAPI*)(LPCSTR, LPDWORD);
using VersionInfoFunction = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
using VersionQueryFunction = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);

struct VersionApi {
  VersionInfoSizeFunction infoSize;
  VersionInfoFunction info;
  VersionQueryFunction query;
};

// Loaded once and kept for the life of the process; false when the system
// has no version.dll or it lacks a function.
bool LoadVersionApi(VersionApi* api) {
  static HMODULE module;
  if (!module) module = LoadSystemLibrary("version.dll");
  if (!module) return false;
  api->infoSize =
      ProcAs<VersionInfoSizeFunction>(GetProcAddress(module, "GetFileVersionInfoSizeA"));
  api->info = ProcAs<VersionInfoFunction>(GetProcAddress(module, "GetFileVersionInfoA"));
  api->query = ProcAs<VersionQueryFunction>(GetProcAddress(module, "VerQueryValueA"));
  return api->infoSize && api->info && api->query;
}

// The shell reads lists of names, each ended by a zero and the list by a
// second one; a text of 8191 characters still has room for both.
char CopySource[kTextSize + 1];
char CopyDestination[kTextSize + 1];

const char* AsNameList(char* list, const char* text) {
  int n = TextLength(CopyString(list, text));
  list[n + 1] = 0;
  return list;
}

}  // namespace

// OP_SET_FILE_ATTRIBUTES: set the attributes of path p0 to raw p1.
int32_t OpSetFileAttributes(Operation& op) {
  if (!SetFileAttributesA(op.Path(0), DWORD(op.Raw(1)))) op.failed = 1;
  return 0;
}

// OP_GET_FILE_TIME: variable p0 = the high and variable p1 the low word of
// the last-write time of text p2 (a name or pattern, not cleaned), both
// signed decimal.
int32_t OpGetFileTime(Operation& op) {
  const char* name = op.Text(2);
  char* high = OutputVariable(op, 0);
  char* low = OutputVariable(op, 1);
  if (!high || !low) return 0;
  WIN32_FIND_DATAA* found = FindFirstMatch(name);
  if (!found) {
    high[0] = 0;
    low[0] = 0;
    op.failed = 1;
    return 0;
  }
  FormatInt(low, int32_t(found->ftLastWriteTime.dwLowDateTime));
  FormatInt(high, int32_t(found->ftLastWriteTime.dwHighDateTime));
  return 0;
}

// OP_GET_FILE_VERSION: variable p0 = the most and variable p1 the least
// significant half of the file version of path p2, both signed decimal.
int32_t OpGetFileVersion(Operation& op) {
  const char* path = op.Path(2);
  char* mostSignificant = OutputVariable(op, 0);
  char* leastSignificant = OutputVariable(op, 1);
  if (mostSignificant) mostSignificant[0] = 0;
  if (leastSignificant) leastSignificant[0] = 0;
  op.failed = 1;
  if (!mostSignificant || !leastSignificant) return 0;

  VersionApi api;
  if (!LoadVersionApi(&api)) return 0;
  DWORD handle = 0;
  DWORD size = api.infoSize(path, &handle);
  if (size == 0) return 0;
  void* block = GlobalAlloc(GPTR, size);
  if (!block) return 0;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  if (api.info(path, 0, size, block) &&
      api.query(block, "\\", reinterpret_cast<void**>(&fixed), &fixedSize) && fixed &&
      fixedSize >= sizeof *fixed) {
    FormatInt(mostSignificant, int32_t(fixed->dwFileVersionMS));
    FormatInt(leastSignificant, int32_t(fixed->dwFileVersionLS));
    op.failed = 0;
  }
  GlobalFree(block);
  return 0;
}

// OP_COPY_FILES: copy text p0 (names or a pattern, not cleaned) to text p1
// with the shell, flags the low 16 bits of p2, text p3 as the title of its
// progress window.
int32_t OpCopyFiles(Operation& op) {
  const char* source = op.Text(0);
  const char* destination = op.Text(1);
  const char* title = op.Text(3);
  if (!FindFirstMatch(source)) {
    LogDetail(nullptr, kCopyFailedText);
    op.failed = 1;
    return 0;
  }
  SHFILEOPSTRUCTA operation = {};
  operation.hwnd = static_cast<HWND>(Frame.frameWindow);
  operation.wFunc = FO_COPY;
  operation.pFrom = AsNameList(CopySource, source);
  operation.pTo = AsNameList(CopyDestination, destination);
  operation.fFlags = FILEOP_FLAGS(op.Raw(2) & 0xFFFF);
  operation.lpszProgressTitle = title;
  LogDetail(title, 0);
  if (SHFileOperationA(&operation) != 0) {
    LogDetail(nullptr, kCopyFailedText);
    op.failed = 1;
  }
  return 0;
}

}  // namespace kiln
