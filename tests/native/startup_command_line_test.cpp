// Switches of the process command line.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "format/datablock_format.h"
#include "startup/command_line.h"

namespace kiln {
namespace {

struct Scanned {
  uint32_t flags;
  std::string line;  // the command line after the scan
  std::string installDir;
  std::string arguments;  // from the arguments start
  std::string logPath;
  std::string logArgument;  // the span the scan names
  bool installDirGiven;
};

Scanned Scan(const std::string& commandLine) {
  static char line[8192];
  static char installDir[8192];
  static char logPath[8192];
  memset(line, 'X', sizeof line);
  memcpy(line, commandLine.c_str(), commandLine.size() + 1);
  installDir[0] = 0;
  memset(logPath, 'L', sizeof logPath);
  CommandLineScan scan = ScanCommandLine(line, installDir, logPath);
  EXPECT_GE(scan.argumentsStart, line);
  EXPECT_LE(scan.argumentsStart, line + commandLine.size());
  EXPECT_EQ(scan.logArgument == nullptr, scan.logArgumentEnd == nullptr);
  std::string span;
  if (scan.logArgument) span.assign(scan.logArgument, scan.logArgumentEnd);
  return {scan.flags, line, installDir, scan.argumentsStart, logPath, span, scan.installDirGiven};
}

TEST(CommandLineScan, SwitchTable) {
  struct Case {
    const char* line;
    uint32_t flags;
  } cases[] = {
      {"setup.exe /S", DBF_SILENT},
      {"setup.exe /s", 0},
      {"setup.exe /SX", 0},
      {"setup.exe /S/NCRC", 0},
      {"setup.exe /S /NCRC", DBF_SILENT | DBF_NO_CRC},
      {"setup.exe /NCRC", DBF_NO_CRC},
      {"setup.exe /NCRCX /ncrc", 0},
      {"setup.exe   /S   ", DBF_SILENT},
      {"\"C:\\My Setup\\setup.exe\" /S", DBF_SILENT},
      {"\"C:\\My Setup\\setup.exe\"/S", DBF_SILENT},
      {"setup.exe \"/S\"", 0},
      {"setup.exe \"a b\" /S", DBF_SILENT},
      {"setup.exe x/S", 0},  // a slash inside an argument starts no switch
      {"/S", 0},             // the program name is never a switch
      {"\"setup.exe", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.line).flags, c.flags) << "line: " << c.line;
}

TEST(CommandLineScan, SilentSwitchAtTheVeryEnd) {
  Scanned s = Scan("setup.exe /NCRC /S");
  EXPECT_EQ(s.flags, DBF_SILENT | DBF_NO_CRC);
  EXPECT_EQ(s.line, "setup.exe /NCRC /S");
  EXPECT_EQ(s.installDir, "");
}

TEST(CommandLineScan, InstallDirAsLastArgumentCutsTheLine) {
  Scanned s = Scan("\"C:\\dl\\setup.exe\" /S /D=C:\\Program Files\\App");
  EXPECT_EQ(s.installDir, "C:\\Program Files\\App");
  EXPECT_EQ(s.line, "\"C:\\dl\\setup.exe\" /S");
  EXPECT_EQ(s.flags, DBF_SILENT);
  EXPECT_TRUE(s.installDirGiven);
  // An empty one is given too (and refused later, with a log line).
  EXPECT_TRUE(Scan("setup.exe /S /D=").installDirGiven);
  EXPECT_FALSE(Scan("setup.exe /S").installDirGiven);
}

TEST(CommandLineScan, InstallDirTakesTheRestOfTheLine) {
  Scanned s = Scan("setup.exe /D=C:\\x /S");
  EXPECT_EQ(s.installDir, "C:\\x /S");
  EXPECT_EQ(s.line, "setup.exe");
  EXPECT_EQ(s.flags, 0u);
}

TEST(CommandLineScan, InstallDirNotRecognised) {
  const char* lines[] = {
      "setup.exe \"/D=C:\\x\"",  // quoted
      "\"setup.exe\"/D=C:\\x",   // right after the closing quote
      "setup.exe /d=C:\\x",      // lower case
      "setup.exe x/D=C:\\x",     // no blank before the slash
  };
  for (const char* line : lines) {
    Scanned s = Scan(line);
    EXPECT_EQ(s.installDir, "") << "line: " << line;
    EXPECT_FALSE(s.installDirGiven) << "line: " << line;
    EXPECT_EQ(s.line, line);
  }
}

TEST(CommandLineScan, ArgumentsStart) {
  EXPECT_EQ(Scan("setup.exe a b").arguments, "a b");
  EXPECT_EQ(Scan("\"C:\\a b\\setup.exe\" a b").arguments, " a b");
  EXPECT_EQ(Scan("\"C:\\a b\\setup.exe\"").arguments, "");
  EXPECT_EQ(Scan("setup.exe").arguments, "");
  // The cut at " /D=" leaves nothing behind an unquoted name.
  EXPECT_EQ(Scan("setup.exe /D=C:\\x").arguments, "");
}

TEST(CommandLineScan, LogPathTable) {
  struct Case {
    const char* line;
    const char* logPath;
    const char* span;
    uint32_t flags;
  } cases[] = {
      {"setup.exe /S /LOG=C:\\x.log", "C:\\x.log", "/LOG=C:\\x.log", DBF_SILENT},
      {"setup.exe /LOG=x.log /S", "x.log", "/LOG=x.log", DBF_SILENT},
      {"setup.exe \"/LOG=C:\\a b\\x.log\" /S", "C:\\a b\\x.log", "\"/LOG=C:\\a b\\x.log\"",
       DBF_SILENT},
      {"setup.exe /LOG=\"C:\\a b\\x.log\" /S", "C:\\a b\\x.log", "/LOG=\"C:\\a b\\x.log\"",
       DBF_SILENT},
      // A blank inside the quoted path is no switch's end.
      {"setup.exe /LOG=\"C:\\ /S\"", "C:\\ /S", "/LOG=\"C:\\ /S\"", 0},
      {"setup.exe /LOG=a.log /LOG=b.log", "b.log", "/LOG=b.log", 0},
      {"setup.exe /LOG=a.log /LOG=", "a.log", "/LOG=a.log", 0},  // empty: none
      {"setup.exe /LOG= /S", "", "", DBF_SILENT},
      {"setup.exe /LOG=\"\" /S", "", "", DBF_SILENT},
      {"setup.exe /log=x.log", "", "", 0},
      {"setup.exe /LOGx.log", "", "", 0},
      {"setup.exe /LOG=x.log /D=C:\\App /LOG=y.log", "x.log", "/LOG=x.log", 0},
      {"setup.exe /LOG=\"unterminated", "unterminated", "/LOG=\"unterminated", 0},
  };
  for (const Case& c : cases) {
    Scanned s = Scan(c.line);
    EXPECT_EQ(s.logPath, c.logPath) << "line: " << c.line;
    EXPECT_EQ(s.logArgument, c.span) << "line: " << c.line;
    EXPECT_EQ(s.flags, c.flags) << "line: " << c.line;
  }
  EXPECT_EQ(Scan("setup.exe /LOG=x.log /D=C:\\App /LOG=y.log").installDir, "C:\\App /LOG=y.log");
}

TEST(CommandLineScan, LogArgumentRewrittenWithAFullPath) {
  char line[] = "\"C:\\u.exe\" /S \"/LOG=u.log\" x";
  char installDir[64], logPath[64];
  CommandLineScan scan = ScanCommandLine(line, installDir, logPath);
  char out[64];
  ASSERT_TRUE(ReplaceLogArgument(scan.argumentsStart, scan.logArgument, scan.logArgumentEnd,
                                 "C:\\Users\\me\\u.log", out, sizeof out));
  EXPECT_STREQ(out, " /S /LOG=\"C:\\Users\\me\\u.log\" x");

  // Without a log argument the arguments are copied as they are.
  ASSERT_TRUE(ReplaceLogArgument(" /S x", nullptr, nullptr, "", out, sizeof out));
  EXPECT_STREQ(out, " /S x");

  // A result that does not fit is refused, the room never overrun.
  char small[12];
  memset(small, 'Z', sizeof small);
  EXPECT_FALSE(ReplaceLogArgument(scan.argumentsStart, scan.logArgument, scan.logArgumentEnd,
                                  "C:\\Users\\me\\u.log", small, 11));
  EXPECT_EQ(small[11], 'Z');
  EXPECT_TRUE(ReplaceLogArgument(" /S", nullptr, nullptr, "", small, 4));
  EXPECT_STREQ(small, " /S");
}

TEST(CommandLineScan, UninstallerDirArgumentTheLastCounts) {
  char line[] = "\"C:\\T\\~kvu.tmp\\Au_.exe\" _?=C:\\Old _?=C:\\Program Files\\App";
  char* found = FindUninstallerDirArgument(line);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found + 4, "C:\\Program Files\\App");
  *found = 0;
  EXPECT_STREQ(line, "\"C:\\T\\~kvu.tmp\\Au_.exe\" _?=C:\\Old");

  char none[] = "Au_.exe _?C:\\x";
  EXPECT_EQ(FindUninstallerDirArgument(none), nullptr);
  char shortLine[] = "_?=";
  EXPECT_EQ(FindUninstallerDirArgument(shortLine), nullptr);
  char atStart[] = " _?=";
  EXPECT_EQ(FindUninstallerDirArgument(atStart), atStart);
}

}  // namespace
}  // namespace kiln
