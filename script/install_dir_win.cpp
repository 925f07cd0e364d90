// FindInstallDirFault: the checks a folder passes before it may become the
// installation directory.
#include <windows.h>

#include "base/path_text.h"
#include "base/system_helpers_win.h"
#include "script/install_dir.h"
#include "script/script_image.h"

namespace kiln {

namespace {

char InstallDirWork[kTextSize];

}  // namespace

InstallDirFault FindInstallDirFault(const char* path) {
  char* work = InstallDirWork;
  CopyString(work, path);
  char* tail = SkipRoot(work);
  if (!tail) return INSTALL_DIR_NOT_FULL_PATH;
  CleanPath(tail);
  if ((HeaderFlags & HF_NO_ROOT_DIR) && (*tail == 0 || *tail == '\\')) return INSTALL_DIR_BARE_ROOT;

  // Elements that don't exist yet are fine; one that is a file is not.
  int rootLength = static_cast<int>(tail - work);
  while (TextLength(work) > rootLength) {
    WIN32_FIND_DATAA* found = FindFirstMatch(work);
    if (found && !(found->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return INSTALL_DIR_FILE_IN_PATH;
    }
    CutLastElement(work);
  }
  // The drive or share itself must exist.
  AddBackslash(work);
  return GetFileAttributesA(work) != INVALID_FILE_ATTRIBUTES ? INSTALL_DIR_VALID
                                                             : INSTALL_DIR_NO_ROOT;
}

int IsValidInstallDir(const char* path) {
  return FindInstallDirFault(path) == INSTALL_DIR_VALID ? 1 : 0;
}

}  // namespace kiln
