// The registry value of the installation directory turned into a path.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "startup/launch_dir.h"
#include "base/path_text.h"
#include "tests/native/test_bytes.h"

namespace kiln {
namespace {

using test::Is936LeadByte;

// Only this path names a directory.
bool OnlyToolsDirIsADirectory(const char* path) { return strcmp(path, "C:\\Tools\\dir.exe") == 0; }

std::string Converted(const std::string& value) {
  static char text[8192];
  memset(text, 'X', sizeof text);
  memcpy(text, value.c_str(), value.size() + 1);
  InstallDirFromRegistryValue(text, OnlyToolsDirIsADirectory);
  return text;
}

TEST(InstallDirFromRegistry, QuotesProgramsAndTheTrailingBackslash) {
  struct Case {
    const char* value;
    const char* dir;
  };
  const Case cases[] = {
      // An uninstall command line: the quoted program's directory.
      {"\"C:\\App\\app.exe\" /S", "C:\\App\\"},
      {"C:\\App\\app.exe", "C:\\App\\"},
      {"C:\\App\\SETUP.Exe", "C:\\App\\"},
      // A directory whose name ends in .exe is taken whole.
      {"C:\\Tools\\dir.exe", "C:\\Tools\\dir.exe\\"},
      {"\"C:\\Tools\\dir.exe\"", "C:\\Tools\\dir.exe\\"},
      {"C:\\App", "C:\\App\\"},
      {"C:\\App\\", "C:\\App\\"},
      {"C:\\App\\app.exe.txt", "C:\\App\\app.exe.txt\\"},
      // Unquoted, the arguments stay and the text no longer ends in .exe.
      {"C:\\App\\app.exe /S", "C:\\App\\app.exe /S\\"},
      // No closing quote: the rest of the text.
      {"\"C:\\Program Files\\App", "C:\\Program Files\\App\\"},
      // Four characters are not "longer than four".
      {".exe", ".exe\\"},
      {"a.exe", "\\"},
      {"\"\"", "\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(Converted(c.value), c.dir) << c.value;
}

TEST(InstallDirFromRegistry, StepsOverDoubleByteCharacters) {
  SetLeadByteTest(Is936LeadByte);
  // A trail byte 0x5C is no backslash: the program's element goes whole,
  // and a path ending in such a character still gets its backslash.
  const std::string character = "\x95\x5C";
  EXPECT_EQ(Converted("C:\\" + character + "app.exe"), "C:\\");
  EXPECT_EQ(Converted("C:\\" + character), "C:\\" + character + "\\");
  SetLeadByteTest(nullptr);
}

}  // namespace
}  // namespace kiln
