// Installers for the file-instruction tests: one selected section whose
// code is assembly text, data records after the image, and a rename file
// inside the test's own folder. Scripts report through the exit code, as
// in launch_support.h: a failed Check() ends the run with its own code,
// and the last line of a script that got through sets kPassed.
#ifndef KILN_TESTS_E2E_FILES_SUPPORT_H
#define KILN_TESTS_E2E_FILES_SUPPORT_H

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "builder/assembler.h"
#include "builder/project.h"
#include "builder/data_block.h"
#include "builder/script_builder.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/launch_support.h"

namespace kiln::e2e {

// Assembly that compares the error counter with `count`, ends the run
// with exit code `code` when they differ, and sets the counter back to 0.
inline std::string Errors(int count, int code) {
  return "  get_flag $19 errorCount\n" + Check("$19", std::to_string(count), code) +
         "  set_flag errorCount 0\n";
}

// A data block of one selected section whose code is `code` (it should end
// in `return`); `adjust` may change the script before its code is added.
inline builder::DataBlockInput SectionBlock(
    const std::string& code, const std::function<void(builder::ScriptBuilder&)>& adjust = {}) {
  builder::ScriptBuilder script;
  if (adjust) adjust(script);
  builder::Assemble(code, script);
  builder::SectionSpec section;
  section.flags = SF_SELECTED;
  section.codeStart = 0;
  section.instructionCount = script.CodeSize();
  script.AddSection(section);
  builder::DataBlockInput input;
  input.scriptImage = script.Build();
  return input;
}

// Writes the installer: `code` is the section's code (it should end in
// `return`), `records` the data records in position order.
inline std::filesystem::path WriteFilesInstaller(const std::filesystem::path& exe,
                                                 const std::string& code,
                                                 const std::vector<Bytes>& records = {}) {
  builder::DataBlockInput input = SectionBlock(code, [&](builder::ScriptBuilder& script) {
    // Renames scheduled through the rename file stay inside the test folder.
    script.Header().renameFilePath =
        script.AddString(WindowsPath(exe.parent_path() / "wininit.ini"));
  });
  input.records.assign(records.begin(), records.end());
  return WriteInstaller(exe, input);
}

// Runs the installer silently through "/S".
inline RunResult RunSilently(const std::filesystem::path& exe) {
  RunOptions options;
  options.arguments = {"/S"};
  return RunWindowsProgram(exe, options);
}

// A record's position for an extract_file operand.
inline std::string Position(const std::vector<Bytes>& records, size_t index) {
  return std::to_string(builder::RecordPosition(records, index));
}

// A FILETIME for a Unix time in whole seconds, as the two decimal words
// the instructions take (raw operands) and show (signed).
struct FileTime {
  uint32_t low;
  uint32_t high;
  static FileTime FromUnix(int64_t seconds) {
    uint64_t ticks = uint64_t(seconds + 11644473600LL) * 10000000ULL;
    return {uint32_t(ticks), uint32_t(ticks >> 32)};
  }
  std::string RawLow() const { return std::to_string(low); }
  std::string RawHigh() const { return std::to_string(high); }
  std::string ShownLow() const { return std::to_string(int32_t(low)); }
  std::string ShownHigh() const { return std::to_string(int32_t(high)); }
};

inline bool SetModificationTime(const std::filesystem::path& path, int64_t seconds) {
  struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

inline int64_t ModificationTime(const std::filesystem::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return -1;
  return int64_t(info.st_mtime);
}

// The attributes wine keeps beside a file that Unix permissions cannot
// show (hidden, system), as FILE_ATTRIBUTE_* bits; 0 when none are kept.
inline uint32_t DosAttributes(const std::filesystem::path& path) {
  char text[32] = {};
  ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text - 1);
  return n > 0 ? uint32_t(std::strtoul(text, nullptr, 16)) : 0;
}

inline bool IsWritable(const std::filesystem::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR);
}

// A path as a string operand between quotes, `tail` added as written.
inline std::string Quoted(const std::filesystem::path& path, const std::string& tail = "") {
  return "\"" + WindowsPath(path) + tail + "\"";
}

inline Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline std::string FileText(const std::filesystem::path& path) {
  Bytes bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Fields of a report a script wrote as "field|field|...|".
inline std::vector<std::string> Fields(const std::string& report) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(report);
  while (std::getline(in, field, '|')) fields.push_back(field);
  return fields;
}

inline void MakeFile(const std::filesystem::path& path, const std::string& text = "x") {
  std::filesystem::create_directories(path.parent_path());
  WriteFileBytes(path, TextBytes(text));
}

// Bytes no compressor can shrink (xorshift64).
inline Bytes RandomBytes(size_t size, uint64_t seed) {
  Bytes bytes(size);
  uint64_t x = seed;
  for (uint8_t& b : bytes) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b = uint8_t(x >> 24);
  }
  return bytes;
}

// dir/setup.exe built from a per-user [product] named `name` whose one
// selected section "Main" installs the folder dir/app.
inline void BuildUserProduct(const std::filesystem::path& dir, const std::string& name) {
  const std::string toml = "[product]\nname = \"" + name +
                           "\"\nscope = \"user\"\n[[section]]\nname = \"Main\"\nflags = "
                           "[\"selected\"]\n[[files]]\nsource = \"app\"\n";
  WriteFileBytes(dir / "setup.toml", TextBytes(toml));
  WriteInstaller(dir / "setup.exe",
                 builder::LoadProject((dir / "setup.toml").string(), &TestStub()));
}

}  // namespace kiln::e2e

#endif
