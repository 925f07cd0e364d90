// The tests' wine registry seen from the host through wine's reg.exe: what
// an installer left there, and clean-up of what a test scheduled.
#ifndef KILN_TESTS_E2E_WINE_REGISTRY_H
#define KILN_TESTS_E2E_WINE_REGISTRY_H

#include <sstream>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace kiln::e2e {

// Runs wine's reg.exe with `arguments` in the tests' prefix.
inline Command Reg(const std::string& arguments) {
  return RunCommand(std::string(KILN_SOURCE_DIR) + "/scripts/wine-run reg " + arguments +
                    " 2>/dev/null");
}

// Type and data of value `name` of `key` as `reg query` shows them
// ("REG_SZ hello"), or an empty text when reg says there is no such key or
// value. Any other outcome of the query comes back as a text that says what
// reg did, so that a failing comparison shows why instead of an empty value.
inline std::string RegValue(const std::string& key, const std::string& name) {
  Command command = RunCommand(std::string(KILN_SOURCE_DIR) + "/scripts/wine-run reg query '" +
                               key + "' /v '" + name + "' 2>&1");
  if (command.status != 0) {
    if (command.output.find("Unable to find the specified registry") != std::string::npos)
      return "";
    return "(reg query failed with status " + std::to_string(command.status) + ": " +
           command.output + ")";
  }
  std::istringstream lines(command.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string first, type, data;
    if (!(words >> first >> type) || first != name) continue;
    std::getline(words, data);
    size_t start = data.find_first_not_of(' ');
    return type + " " + (start == std::string::npos ? "" : data.substr(start));
  }
  return "(reg query succeeded without the value: " + command.output + ")";
}

inline bool KeyExists(const std::string& key) { return Reg("query '" + key + "'").status == 0; }

inline void DeleteKey(const std::string& key) { Reg("delete '" + key + "' /f"); }

// wine keeps the moves scheduled for the next reboot in the registry; what
// a test adds there goes again when it ends, unless others were waiting
// already.
class PendingRenames {
 public:
  PendingRenames() : hadAny_(!Scheduled().empty()) {}
  ~PendingRenames() {
    if (!hadAny_) Reg("delete '" + std::string(kSessionManager) + "' /v " + kValue + " /f");
  }
  // The scheduled moves as `reg query` shows them; empty when none.
  static std::string Scheduled() { return RegValue(kSessionManager, kValue); }

 private:
  static constexpr const char* kSessionManager =
      "HKLM\\System\\CurrentControlSet\\Control\\Session Manager";
  static constexpr const char* kValue = "PendingFileRenameOperations";
  bool hadAny_;
};

}  // namespace kiln::e2e

#endif
