// Where VAR_INSTALL_DIR comes from ("/D=", the script's registry value or
// its default, in that order), and the command line as the script sees it.
// Every check runs in the initialisation callback, which then aborts: the
// exit code is the script's own and no wizard is reached. Code sees
// $INSTDIR cleaned as a path: without trailing backslashes, slashes and
// the like.
#include <gtest/gtest.h>

#include "tests/e2e/launch_support.h"
#include "tests/e2e/wine_registry.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRegistryKey = "HKCU\\Software\\KilnLaunchTest";
constexpr const char* kDefaultDir = "C:\\KilnDefault";

// Single-quoted for the shell; none of the texts here holds a single quote.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The script's registry value, written for one test and removed after it.
class RegistryValue {
 public:
  explicit RegistryValue(const std::string& value) {
    EXPECT_EQ(Reg("add " + Quoted(kRegistryKey) + " /v Dir /d " + Quoted(value) + " /f").status, 0);
  }
  ~RegistryValue() { DeleteKey(kRegistryKey); }
};

// An installer whose initialisation compares VAR_INSTALL_DIR with
// `installDir` and, where given, VAR_COMMAND_LINE with `commandLine` and
// the silent word with `silent`; kPassed when all agree.
fs::path WriteChecker(const fs::path& dir, const std::string& installDir,
                      const std::string& commandLine = {}, const std::string& silent = {}) {
  LaunchScript script;
  script.code = "init:\n  get_flag $1 silent\n" + Check("$INSTDIR", installDir, 11);
  if (!commandLine.empty()) script.code += Check("$CMDLINE", commandLine, 12);
  if (!silent.empty()) script.code += Check("$1", silent, 13);
  script.code += Report(kPassed) + "  abort \"\"\n";
  script.callbacks = {{CB_INIT, "init"}};
  script.blockFlags = 0;  // silent only through "/S"
  script.adjust = [](builder::ScriptBuilder& b) {
    b.Header().installDirRegRoot = 0x80000001;  // HKEY_CURRENT_USER
    b.Header().installDirRegKey = b.AddRawString("Software\\KilnLaunchTest");
    b.Header().installDirRegValue = b.AddRawString("Dir");
    b.Header().defaultInstallDir = b.AddString(kDefaultDir);
  };
  return WriteLaunchInstaller(dir / "setup.exe", script);
}

struct DirCase {
  const char* name;
  const char* arguments;
  const char* registry;  // null: no value
  const char* installDir;
};

void PrintTo(const DirCase& c, std::ostream* out) { *out << c.name; }

class InstallDirSource : public testing::TestWithParam<DirCase> {};

TEST_P(InstallDirSource, CommandLineThenRegistryThenDefault) {
  const DirCase& c = GetParam();
  fs::path dir = ScratchDir(std::string("launch-dir-") + c.name);
  fs::path exe = WriteChecker(dir, c.installDir);
  RunResult result;
  if (c.registry) {
    RegistryValue value(c.registry);
    result = RunWithCommandLine(exe, c.arguments);
  } else {
    DeleteKey(kRegistryKey);
    result = RunWithCommandLine(exe, c.arguments);
  }
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, kPassed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallDirSource,
    testing::Values(
        DirCase{"command_line_wins", "/D=C:\\Program Files\\App", "C:\\Reg",
                "C:\\Program Files\\App"},
        DirCase{"quoted_program", "", "\"C:\\App\\app.exe\" /S", "C:\\App"},
        DirCase{"program", "", "C:\\Reg\\setup.EXE", "C:\\Reg"},
        DirCase{"plain_value", "", "C:\\Reg", "C:\\Reg"},
        DirCase{"no_value", "", nullptr, "C:\\KilnDefault"},
        DirCase{"empty_value", "", "", "C:\\KilnDefault"},
        DirCase{"invalid_command_line", "/D=relative\\dir", "C:\\Reg", "C:\\Reg"},
        DirCase{"invalid_command_line_no_value", "/D=relative", nullptr, "C:\\KilnDefault"},
        DirCase{"invalid_value", "", "relative", "C:\\KilnDefault"},
        // A file is no directory to install into.
        DirCase{"value_names_a_file", "", "C:\\windows\\win.ini\\sub", "C:\\KilnDefault"}),
    [](const testing::TestParamInfo<DirCase>& info) { return std::string(info.param.name); });

// A registry value naming an existing directory whose name ends in .exe
// is taken whole.
TEST(InstallDirSourceExe, ADirectoryNamedLikeAProgramIsKept) {
  fs::path dir = ScratchDir("launch-dir-exe-directory");
  fs::create_directories(dir / "tools.exe");
  std::string tools = WindowsPath(dir / "tools.exe");
  fs::path exe = WriteChecker(dir, tools);
  RegistryValue value(tools);
  EXPECT_EQ(RunWithCommandLine(exe, "").exitCode, kPassed);
}

struct LineCase {
  const char* name;
  const char* arguments;
  const char* installDir;  // the default unless "/D=" counts
  const char* restOfLine;  // what VAR_COMMAND_LINE keeps after the program
  const char* silent;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class CommandLineSeen : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLineSeen, ThroughTheVariables) {
  const LineCase& c = GetParam();
  fs::path dir = ScratchDir(std::string("launch-line-") + c.name);
  DeleteKey(kRegistryKey);
  fs::path exe = dir / "setup.exe";
  WriteChecker(dir, c.installDir, WindowsPath(exe) + c.restOfLine, c.silent);
  RunResult result = RunWithCommandLine(exe, c.arguments);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, kPassed);
}

// $" is a double quote inside the assembler's texts.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineSeen,
    testing::Values(
        // "/D=" ends the line, blanks and all; the line is cut before it.
        LineCase{"directory_last", "/S /D=C:\\Program Files\\App", "C:\\Program Files\\App", " /S",
                 "2"},
        LineCase{"directory_swallows_switches", "/D=C:\\x /S", "C:\\x S", "", "0"},
        LineCase{"quoted_directory", "\"/D=C:\\x\" /S", kDefaultDir, " $\"/D=C:\\x$\" /S", "2"},
        LineCase{"silent_among_others", "/NCRC /s /SX /S", kDefaultDir, " /NCRC /s /SX /S", "2"},
        LineCase{"not_silent", "/s /SX /S2", kDefaultDir, " /s /SX /S2", "0"},
        LineCase{"quoted_switch", "\"/S\"", kDefaultDir, " $\"/S$\"", "0"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiln::e2e
