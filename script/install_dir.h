// Whether a path may become the installation directory.
#ifndef KILN_SCRIPT_INSTALL_DIR_H
#define KILN_SCRIPT_INSTALL_DIR_H

namespace kiln {

// 1 when `path` has a drive or share root that exists, no element of it is
// an existing file and, with the image's HF_NO_ROOT_DIR, it is more than a
// bare root; else 0.
int IsValidInstallDir(const char* path);

}  // namespace kiln

#endif
