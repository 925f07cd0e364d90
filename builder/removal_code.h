// What the declarative tables put on a machine, noted as they are read, and
// the uninstaller code that takes it away again: the files, the shortcuts,
// the registry values; then the registry keys and the folders that became
// empty, deepest first. Paths and keys are assembly string literals (the
// builder's text syntax in quotes), so variables such as $INSTDIR expand
// when the uninstaller runs.
#ifndef KILN_BUILDER_REMOVAL_CODE_H
#define KILN_BUILDER_REMOVAL_CODE_H

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kiln::builder {

class RemovalCode {
 public:
  // A file or shortcut the install writes.
  void File(const std::string& pathLiteral);
  // A folder the install creates (with its parents): each is removed when
  // it is empty. A bare variable or drive ("$DESKTOP", "C:") is never
  // removed, nor $INSTDIR, which the product's own code removes last.
  void Folder(const std::string& folderLiteral);
  // A registry value the install writes: the value goes, and its key and
  // the key's parents when nothing is left in them (a top-level key such
  // as "Software" is never removed).
  void RegistryValue(const std::string& root, const std::string& keyLiteral,
                     const std::string& nameLiteral);

  // The assembly lines, in the order they must run. Labels start with
  // `labelPrefix`; variable 0 is used for the empty-key checks.
  std::vector<std::string> Lines(const std::string& labelPrefix) const;

 private:
  std::vector<std::string> files_;
  std::set<std::string> knownFiles_;
  std::set<std::string> folders_;
  std::vector<std::string> values_;
  std::set<std::string> knownValues_;
  std::set<std::pair<std::string, std::string>> keys_;  // root, key literal
};

// The folder part of a path literal ("\"$A\\b\\c.lnk\"" -> "\"$A\\b\""),
// or an empty text when the path has no backslash.
std::string FolderOfLiteral(const std::string& pathLiteral);

}  // namespace kiln::builder

#endif
