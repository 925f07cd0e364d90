#include "builder/removal_code.h"

#include <algorithm>

#include "format/operand_values.h"

namespace kiln::builder {

namespace {

// The text between the quotes of a literal.
std::string Inside(const std::string& literal) {
  return literal.size() >= 2 ? literal.substr(1, literal.size() - 2) : std::string();
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

size_t Depth(const std::string& text) { return std::count(text.begin(), text.end(), '\\'); }

// `text` and each of its parents that still has a backslash in it: the
// part before the first backslash (a variable, a drive, a top-level key)
// is not among them.
std::vector<std::string> WithParents(std::string text) {
  std::vector<std::string> all;
  while (!text.empty() && text.back() == '\\') text.pop_back();
  for (size_t slash; (slash = text.find_last_of('\\')) != std::string::npos && slash > 0;
       text.resize(slash))
    all.push_back(text);
  return all;
}

// Deepest first; the same depth in reverse name order, so that the order
// never depends on anything but the texts.
template <typename T, typename DepthOf>
std::vector<T> DeepestFirst(const std::set<T>& items, DepthOf depthOf) {
  std::vector<T> sorted(items.rbegin(), items.rend());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const T& a, const T& b) { return depthOf(a) > depthOf(b); });
  return sorted;
}

}  // namespace

std::string FolderOfLiteral(const std::string& pathLiteral) {
  const std::string path = Inside(pathLiteral);
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : Quoted(path.substr(0, slash));
}

void RemovalCode::File(const std::string& pathLiteral) {
  if (knownFiles_.insert(pathLiteral).second) files_.push_back(pathLiteral);
}

void RemovalCode::Folder(const std::string& folderLiteral) {
  for (const std::string& folder : WithParents(Inside(folderLiteral)))
    if (folder != "$INSTDIR") folders_.insert(folder);
}

void RemovalCode::RegistryValue(const std::string& root, const std::string& keyLiteral,
                                const std::string& nameLiteral) {
  const std::string line = "  delete_reg 0 " + root + " " + keyLiteral + " " + nameLiteral + " 0";
  if (knownValues_.insert(line).second) values_.push_back(line);
  for (const std::string& key : WithParents(Inside(keyLiteral))) keys_.emplace(root, key);
}

std::vector<std::string> RemovalCode::Lines(const std::string& labelPrefix) const {
  std::vector<std::string> lines;
  // Files in the reverse of the order they were put down; what is in use
  // goes at the next reboot.
  for (auto file = files_.rbegin(); file != files_.rend(); ++file)
    lines.push_back("  delete_file " + *file + " " + std::to_string(DELETE_AT_REBOOT));
  lines.insert(lines.end(), values_.begin(), values_.end());
  // A key goes only when it holds neither values nor subkeys: others may
  // have written there too.
  size_t n = 0;
  for (const auto& [root, key] : DeepestFirst(
           keys_, [](const std::pair<std::string, std::string>& k) { return Depth(k.second); })) {
    const std::string keep = labelPrefix + "keep_" + std::to_string(n++);
    const std::string where = root + " " + Quoted(key);
    lines.push_back("  enum_reg $0 " + where + " 0 0");
    lines.push_back("  strcmp $0 \"\" 0 " + keep);
    lines.push_back("  enum_reg $0 " + where + " 0 1");
    lines.push_back("  strcmp $0 \"\" 0 " + keep);
    lines.push_back("  delete_reg 0 " + where + " \"\" 3");
    lines.push_back(keep + ":");
  }
  // Folders only when empty (no recursion, no reboot fallback).
  for (const std::string& folder : DeepestFirst(folders_, Depth))
    lines.push_back("  remove_dir " + Quoted(folder) + " " + std::to_string(DELETE_DIRECTORY));
  return lines;
}

}  // namespace kiln::builder
