// Installers for the launch tests, written as assembly text. A script
// reports through the exit code: Check() lines end the running code with a
// distinct exit code when a comparison fails, and a final
// `set_flag exitCode N` says the script got to its end.
#ifndef KILN_TESTS_E2E_LAUNCH_SUPPORT_H
#define KILN_TESTS_E2E_LAUNCH_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "builder/assembler.h"
#include "builder/script_builder.h"
#include "format/datablock_format.h"
#include "format/script_image.h"
#include "tests/e2e/e2e_support.h"

namespace kiln::e2e {

struct LaunchScript {
  // Assembly text; labels named below must be defined in it.
  std::string code;
  // Callback slot -> label.
  std::map<int, std::string> callbacks;
  struct Section {
    std::string label;  // its code; empty: none
    uint32_t flags;
    int32_t nameRef = 0;
  };
  std::vector<Section> sections;
  // Header fields, language tables and the like, before the image is built.
  std::function<void(builder::ScriptBuilder&)> adjust;
  uint32_t blockFlags = DBF_SILENT;
};

// The exit code of a script that got to its end.
constexpr int kPassed = 10;

enum class LetterCase { kCounts, kIgnored };

// Assembly that compares texts `a` and `b` (the text syntax) and, when they
// differ, sets exitCode to `code` and aborts.
inline std::string Check(const std::string& a, const std::string& b, int code,
                         LetterCase letters = LetterCase::kCounts) {
  std::string fail = "fail_" + std::to_string(code);
  std::string matchCase = letters == LetterCase::kCounts ? "1" : "0";
  return "  strcmp \"" + a + "\" \"" + b + "\" next " + fail + " " + matchCase + "\n  jump ok_" +
         std::to_string(code) + "\n" + fail + ":\n  set_flag exitCode " + std::to_string(code) +
         "\n  abort \"\"\nok_" + std::to_string(code) + ":\n";
}

// Assembly that sets exitCode to `code`.
inline std::string Report(int code) { return "  set_flag exitCode " + std::to_string(code) + "\n"; }

inline std::filesystem::path WriteLaunchInstaller(const std::filesystem::path& path,
                                                  const LaunchScript& script) {
  builder::ScriptBuilder builder;
  if (script.adjust) script.adjust(builder);
  builder::Assembly assembly = builder::Assemble(script.code, builder);
  for (const auto& [slot, label] : script.callbacks)
    builder.Header().callbacks[slot] = assembly.labels.at(label);
  for (const LaunchScript::Section& spec : script.sections) {
    builder::SectionSpec section;
    section.flags = spec.flags;
    section.nameRef = spec.nameRef;
    if (!spec.label.empty()) section.codeStart = assembly.labels.at(spec.label);
    builder.AddSection(section);
  }
  builder::DataBlockInput input;
  input.flags = script.blockFlags;
  input.scriptImage = builder.Build();
  return WriteInstaller(path, input);
}

// Runs a silent installer whose one section is `code` (label "main"),
// after which it reports kPassed.
inline RunResult RunSection(const std::filesystem::path& dir, const std::string& code) {
  LaunchScript script;
  script.code = "main:\n" + code + Report(kPassed) + "  return\n";
  script.sections = {{"main", SF_SELECTED}};
  return RunWindowsProgram(WriteLaunchInstaller(dir / "setup.exe", script));
}

// The run got through every Check() of its section.
inline void ExpectCompleted(const RunResult& result) {
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, kPassed);
}

// Runs `exe` with `arguments` as the rest of its command line, quotes and
// blanks exactly as written: the line goes into a batch file beside it,
// which cmd runs (wine would re-quote arguments given to it directly).
inline RunResult RunWithCommandLine(const std::filesystem::path& exe, const std::string& arguments,
                                    bool chineseLocale = false) {
  std::filesystem::path batch = exe.parent_path() / "run.bat";
  std::string line = "@" + WindowsPath(exe) + (arguments.empty() ? "" : " " + arguments) + "\r\n";
  WriteFileBytes(batch, Bytes(line.begin(), line.end()));
  RunOptions options;
  options.arguments = {"/c", WindowsPath(batch)};
  options.chineseLocale = chineseLocale;
  return RunWindowsProgram("cmd", options);
}

}  // namespace kiln::e2e

#endif
