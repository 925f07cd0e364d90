/*
 * Prepares installers and scratch files on the host, runs Windows programs on them under wine and
 * collects what they leave behind. A program is started through timeout and the wine-run script;
 * the process id that comes back has to be waited for once, which RunWindowsProgram does in the
 * same call. The driver goes through a shell pipe instead, because its output is needed as well as
 * its exit code. The architecture is read once from the environment and selects the stub, the
 * plug-ins and the driver alike. Results that appear with a delay, such as files and windows, are
 * polled every tenth of a second up to a limit.
 */
#include "tests/e2e/e2e_support.h"

#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "builder/script_builder.h"

extern char** environ;

namespace kiln::e2e {

namespace fs = std::filesystem;

// Deletes what an earlier run left under the same name, so two tests that may run at the same time
// need different names.
fs::path ScratchDir(const std::string& name) {
  fs::path dir = fs::path(KILN_SOURCE_DIR) / "build" / "e2e-scratch" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The folder must exist already. One check after the write catches both a file that did not open
// and a write that failed.
void WriteFileBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

const std::string& TestArch() {
  // Evaluated on the first call and then kept, so a later change of the variable has no effect. An
  // empty value counts as unset.
  static const std::string arch = [] {
    const char* value = std::getenv("KILN_E2E_ARCH");
    std::string name = value && *value ? value : "i686";
    if (name != "i686" && name != "x86_64")
      throw std::runtime_error("KILN_E2E_ARCH is i686 or x86_64, not " + name);
    return name;
  }();
  return arch;
}

const Bytes& TestStub() {
  static const Bytes stub = ReadFileBytes(TestArch() == "i686" ? KILN_STUB_I686 : KILN_STUB_X86_64);
  return stub;
}

fs::path TestPluginDir() {
  return fs::path(KILN_SOURCE_DIR) / "build" / ("windows-" + TestArch()) / "tests" / "plugins";
}

Bytes MinimalScriptImage() { return builder::ScriptBuilder().Build(); }

fs::path WriteInstaller(const fs::path& path, const builder::DataBlockInput& input) {
  WriteFileBytes(path, builder::BuildInstaller(TestStub(), input));
  return path;
}

// Needs at least four bytes, or the size wraps around. The sum is stored low byte first:
// 0x12345678 becomes 78 56 34 12.
void RefreshCrc(Bytes& file) {
  uint32_t crc = builder::FileCrc32(file.data(), file.size() - 4);
  for (int i = 0; i < 4; ++i) file[file.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

pid_t StartWindowsProgram(const fs::path& exe, const RunOptions& options) {
  std::string wineRun = std::string(KILN_SOURCE_DIR) + "/scripts/wine-run";
  // timeout sends SIGTERM at the limit and SIGKILL five seconds later if the program is still
  // there.
  std::vector<std::string> argv = {"timeout", "-k", "5", std::to_string(options.timeoutSeconds),
                                   wineRun};
  if (options.windowsEnvironment.empty()) {
    argv.push_back(exe.string());
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  } else {
    // wine takes TEMP and TMP from the prefix, not from the Unix
    // environment, so the variables are set by cmd right before the start.
    std::string line;
    // No blank may stand before "&&", because cmd would make it part of the value.
    for (const auto& [key, value] : options.windowsEnvironment)
      line += "set " + key + "=" + value + "&& ";
    line += WindowsPath(exe);  // scratch paths hold no blanks
    // Arguments are joined without quotes here, so one that holds a blank would arrive as two; the
    // other branch passes each one whole.
    for (const auto& argument : options.arguments) line += " " + argument;
    argv.insert(argv.end(), {"cmd", "/c", line});
  }

  // Going through a map lets LC_ALL replace an inherited value instead of standing beside it. The
  // environment is read at each start, so a setenv made by the test beforehand reaches the
  // program.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  if (options.chineseLocale) env["LC_ALL"] = "zh_CN.UTF-8";

  std::vector<std::string> envStrings;
  for (const auto& [key, value] : env) envStrings.push_back(key + "=" + value);
  // These pointers refer to the strings in argv and envStrings, which must stay unchanged until
  // the spawn call has returned. Both arrays end in a null pointer, as the call requires.
  std::vector<char*> argvPtrs, envPtrs;
  for (auto& a : argv) argvPtrs.push_back(a.data());
  argvPtrs.push_back(nullptr);
  for (auto& e : envStrings) envPtrs.push_back(e.data());
  envPtrs.push_back(nullptr);

  // wine may start long-lived helper processes that inherit the output
  // handles; keeping them off the test's own output lets the test runner
  // see the end of it.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Changes the folder of the child alone; the test process keeps its own.
  if (!options.workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, "timeout", &actions, nullptr, argvPtrs.data(), envPtrs.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start timeout/wine");
  return pid;
}

RunResult WaitWindowsProgram(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult result;
  // A process ended by a signal has no exit code, so the result keeps -1. 124 is timeout's own
  // code for a passed limit, and 137 is 128 + 9, an end by SIGKILL.
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
    result.timedOut = result.exitCode == 124 || result.exitCode == 137;
  }
  return result;
}

std::string WaitForText(const fs::path& path, char last, int seconds) {
  std::string text = "<none>";
  for (int tenth = 0; tenth < seconds * 10; ++tenth) {
    if (fs::exists(path)) {
      Bytes bytes = ReadFileBytes(path);
      text.assign(bytes.begin(), bytes.end());
      // An empty file has no last character to look at and counts as not yet written, so polling
      // goes on.
      if (!text.empty() && text.back() == last) break;
    }
    usleep(100000);
  }
  return text;
}

Command RunCommand(const std::string& line) {
  Command command;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return command;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) command.output.append(buffer, got);
  int status = pclose(pipe);
  // Gives -1 too when the shell was ended by a signal or pclose itself failed.
  command.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return command;
}

RunResult RunWindowsProgram(const fs::path& exe, const RunOptions& options) {
  return WaitWindowsProgram(StartWindowsProgram(exe, options));
}

fs::path DriverPath() {
  return fs::path(KILN_SOURCE_DIR) / "build" / ("windows-" + TestArch()) / "tests" / "driver" /
         "kiln_driver.exe";
}

namespace {

// The blank-separated words of `command`, a double-quoted part being one.
std::vector<std::string> CommandWords(const std::string& command) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < command.size()) {
    if (command[at] == ' ') {
      ++at;
      continue;
    }
    std::string word;
    // A quote counts only at the start of a word, and nothing escapes a quote inside one.
    // `wait-text 1018 "" 5000` gives four words, the third of them empty.
    if (command[at] == '"') {
      size_t end = command.find('"', at + 1);
      if (end == std::string::npos) throw std::runtime_error("unterminated quote in " + command);
      word = command.substr(at + 1, end - at - 1);
      at = end + 1;
    } else {
      size_t end = std::min(command.find(' ', at), command.size());
      word = command.substr(at, end - at);
      at = end;
    }
    words.push_back(word);
  }
  return words;
}

// Single quotes keep the shell from expanding anything; a quote inside closes the string, adds an
// escaped one and opens it again, so it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

DriverRun RunDriver(const std::vector<std::string>& commands, int timeoutSeconds,
                    bool chineseLocale) {
  // The driver reads texts in its own ANSI code page.
  std::string line = std::string(chineseLocale ? "LC_ALL=zh_CN.UTF-8 " : "") + "timeout -k 5 " +
                     std::to_string(timeoutSeconds) + " " +
                     ShellQuote(std::string(KILN_SOURCE_DIR) + "/scripts/wine-run") + " " +
                     ShellQuote(DriverPath().string());
  for (size_t i = 0; i < commands.size(); ++i) {
    // Quoted so that the shell hands the semicolon to the driver as a separator instead of ending
    // the line there: {"click 2", "title"} becomes 'click' '2' ';' 'title'.
    if (i > 0) line += " ';'";
    for (const auto& word : CommandWords(commands[i])) line += " " + ShellQuote(word);
  }
  Command command = RunCommand(line + " 2>/dev/null </dev/null");
  DriverRun run;
  run.exitCode = command.status;
  size_t start = 0;
  // A last line without a line break is kept, a final line break adds no empty element, and blank
  // lines in between stay as empty ones.
  while (start < command.output.size()) {
    size_t end = command.output.find('\n', start);
    if (end == std::string::npos) end = command.output.size();
    run.lines.push_back(command.output.substr(start, end - start));
    start = end + 1;
  }
  return run;
}

fs::path WinePrefix() {
  const char* prefix = std::getenv("WINEPREFIX");
  return prefix && *prefix ? fs::path(prefix) : fs::path(KILN_SOURCE_DIR) / "build" / "wineprefix";
}

std::string WindowsPath(const fs::path& path) {
  // Z: is wine's drive for the host's root, so /tmp/a becomes Z:\tmp\a. The path need not exist.
  std::string text = "Z:" + fs::absolute(path).string();
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

int CountRuntimeTempFiles(const fs::path& dir) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.size() > 3 && name.rfind("kv", 0) == 0 && entry.path().extension() == ".tmp") ++count;
  }
  return count;
}

std::string InCodePage936(const std::string& utf8) {
  iconv_t converter = iconv_open("CP936", "UTF-8");
  // Twice the input is enough: a character takes at least one byte in UTF-8 and at most two in
  // code page 936.
  std::string out(utf8.size() * 2, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t done = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  EXPECT_NE(done, static_cast<size_t>(-1)) << utf8;
  // iconv lowers outLeft by what it wrote. One three-byte character reserves 6 bytes, fills 2 and
  // leaves 4, so 2 remain.
  out.resize(out.size() - outLeft);
  return out;
}

std::filesystem::path HostPath(std::string windows) {
  for (char& c : windows)
    if (c == '\\') c = '/';
  // Expects a letter, a colon and a separator: "C:\\dir" splits into "c:" and "dir". The drive's
  // link must exist, while the rest is appended as given and need not.
  std::string drive = windows.substr(0, 2);
  drive[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(drive[0])));
  // Through the drive's link, so that the path holds no colon of its own.
  return std::filesystem::canonical(WinePrefix() / "dosdevices" / drive) / windows.substr(3);
}

bool WaitGone(const std::filesystem::path& path) {
  for (int i = 0; i < 600; ++i) {
    if (!std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Looks only at the variable and does not try to connect.
bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

}  // namespace kiln::e2e

namespace kiln::e2e {

namespace {

// The exit status is dropped, so a failed command shows up as an empty or short text.
std::string RunAndCapture(const std::string& command) {
  std::string output = RunCommand(command).output;
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

}  // namespace

std::string WaitForWindow(const std::string& title, int seconds) {
  // xdotool's own name search does not match every non-ASCII title, so
  // the titles are compared here.
  for (int tenth = 0; tenth < seconds * 10; ++tenth) {
    // The pattern "." matches any title of at least one character, so this lists the ids of all
    // visible titled windows, one a line.
    std::string ids = RunAndCapture("xdotool search --onlyvisible --name . 2>/dev/null");
    size_t start = 0;
    while (start < ids.size()) {
      size_t end = ids.find('\n', start);
      if (end == std::string::npos) end = ids.size();
      std::string id = ids.substr(start, end - start);
      // A window that closed after the search yields an empty text here and is passed over. Titles
      // are compared after trailing blanks are cut, so `title` must not end in one.
      if (RunAndCapture("xdotool getwindowname " + id + " 2>/dev/null") == title) return id;
      start = end + 1;
    }
    usleep(100000);
  }
  return {};
}

// Both texts go into the shell line unquoted: pass an id from WaitForWindow and a plain key name.
// The key goes to whichever window has the focus, so focusing comes first.
void SendKey(const std::string& window, const std::string& key) {
  // No window manager runs on the test display, so the window is focused
  // directly rather than activated.
  RunAndCapture("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key " + key +
                " 2>/dev/null");
}

}  // namespace kiln::e2e
