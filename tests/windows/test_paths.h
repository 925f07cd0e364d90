// Paths the Windows-side tests share: their scratch folders and the test
// plug-in as built.
#ifndef KILN_TESTS_WINDOWS_TEST_PATHS_H
#define KILN_TESTS_WINDOWS_TEST_PATHS_H

#include <windows.h>

#include <string>

namespace kiln::test {

// "kiln-<name>-<process id>" in the Windows temporary folder; the caller
// creates and removes it.
inline std::string ScratchPath(const std::string& name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  return std::string(temp) + "kiln-" + name + "-" + std::to_string(GetCurrentProcessId());
}

// The built test plug-in as the Windows program sees it: drive Z: is the
// host's root.
inline std::string BuiltPlugin() {
  std::string path = std::string("Z:") + KILN_TEST_PLUGIN_DLL;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace kiln::test

#endif
