// Whether a path may become the installation directory.
#ifndef KILN_SCRIPT_INSTALL_DIR_H
#define KILN_SCRIPT_INSTALL_DIR_H

namespace kiln {

// Why a path may not become the installation directory.
enum InstallDirFault : int {
  INSTALL_DIR_VALID = 0,
  INSTALL_DIR_NOT_FULL_PATH,  // no drive letter or share root in front
  INSTALL_DIR_BARE_ROOT,      // only a root, with the image's HF_NO_ROOT_DIR
  INSTALL_DIR_FILE_IN_PATH,   // an element of it is an existing file
  INSTALL_DIR_NO_ROOT,        // the drive or share does not exist
};

// INSTALL_DIR_VALID when `path` has a drive or share root that exists, no
// element of it is an existing file and, with the image's HF_NO_ROOT_DIR,
// it is more than a bare root; else the first of these it fails.
InstallDirFault FindInstallDirFault(const char* path);
// 1 when FindInstallDirFault finds none, else 0.
int IsValidInstallDir(const char* path);

}  // namespace kiln

#endif
