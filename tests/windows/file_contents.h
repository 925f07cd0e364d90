// Reading back what the code under test wrote into a file.
#ifndef KILN_TESTS_WINDOWS_FILE_CONTENTS_H
#define KILN_TESTS_WINDOWS_FILE_CONTENTS_H

#include <windows.h>

#include <string>

namespace kiln {

// The whole file as bytes, or "<missing>" when it cannot be opened.
inline std::string Contents(const std::string& path) {
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string text(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  if (!text.empty()) ReadFile(file, &text[0], DWORD(text.size()), &read, nullptr);
  CloseHandle(file);
  return text.substr(0, read);
}

}  // namespace kiln

#endif
