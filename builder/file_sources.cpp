/*
 * Turns one source text into a list of files with their size, time and target folder.
 * ExpandFileSource splits the source at slashes; the leading parts without wildcards form the root
 * folder, and the rest is a pattern for GlobMatches to try on each file that FilesBelow finds
 * there. A source without wildcards is taken as a single file or a whole folder. The result is
 * grouped by folder, and an empty one is an error.
 */
#include "builder/file_sources.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace kiln::builder {

namespace fs = std::filesystem;

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochInFileTime = 11644473600ull;

bool HasWildcard(const std::string& part) { return part.find_first_of("*?") != std::string::npos; }

SourceFile Describe(const fs::path& path, const std::string& relativeFolder) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) throw FileSourceError(path.string() + ": cannot be read");
  SourceFile file;
  file.path = path.string();
  file.name = path.filename().string();
  file.subfolder = relativeFolder;
  std::replace(file.subfolder.begin(), file.subfolder.end(), '/', '\\');
  file.size = static_cast<uint64_t>(st.st_size);
  // Seconds are moved to the 1601 epoch and scaled to 100 ns units, so 1970-01-01 gives
  // 116444736000000000. For a time before 1970 the unsigned sum wraps back to the right value.
  file.fileTime = (static_cast<uint64_t>(st.st_mtim.tv_sec) + kUnixEpochInFileTime) * 10000000ull +
                  static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
  return file;
}

// Every regular file below `root` as its '/'-separated relative path.
std::vector<std::string> FilesBelow(const fs::path& root) {
  std::vector<std::string> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file()) found.push_back(fs::relative(it->path(), root).generic_string());
  }
  // A failed step also ends the loop, so without this test a folder read halfway would pass as
  // complete.
  if (error) throw FileSourceError(root.string() + ": " + error.message());
  // Directory order is unspecified; sorting makes the result the same on every run.
  std::sort(found.begin(), found.end());
  return found;
}

std::string FolderOf(const std::string& relative) {
  const size_t slash = relative.find_last_of('/');
  return slash == std::string::npos ? "" : relative.substr(0, slash);
}

// Matches one name against a pattern with * and ?.
bool NameMatches(const char* pattern, const char* name) {
  if (*pattern == 0) return *name == 0;
  if (*pattern == '*') {
    // Tries each possible length for the star, from nothing up to the whole rest of the name, so
    // "*" matches an empty name too.
    for (const char* rest = name;; ++rest) {
      if (NameMatches(pattern + 1, rest)) return true;
      if (*rest == 0) return false;
    }
  }
  if (*name == 0) return false;
  return (*pattern == '?' || *pattern == *name) && NameMatches(pattern + 1, name + 1);
}

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The `<=` keeps the last part even when it is empty: "a/" gives "a" and "", and an empty path
  // gives one empty part.
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool PartsMatch(const std::vector<std::string>& pattern, size_t p,
                const std::vector<std::string>& path, size_t i) {
  if (p == pattern.size()) return i == path.size();
  if (pattern[p] == "**") {
    for (size_t k = i; k <= path.size(); ++k)
      if (PartsMatch(pattern, p + 1, path, k)) return true;
    return false;
  }
  return i < path.size() && NameMatches(pattern[p].c_str(), path[i].c_str()) &&
         PartsMatch(pattern, p + 1, path, i + 1);
}

}  // namespace

bool GlobMatches(const std::string& pattern, const std::string& path) {
  return PartsMatch(Split(pattern), 0, Split(path), 0);
}

std::vector<SourceFile> ExpandFileSource(const std::string& baseDir, const std::string& source) {
  std::vector<std::string> parts = Split(source);
  size_t fixed = 0;
  while (fixed < parts.size() && !HasWildcard(parts[fixed])) ++fixed;
  fs::path root = baseDir;
  for (size_t i = 0; i < fixed; ++i) root /= parts[i];

  std::vector<SourceFile> files;
  if (fixed == parts.size()) {
    // With an error_code these tests answer false for a missing path instead of throwing, so it
    // ends in the FileSourceError below.
    std::error_code error;
    if (fs::is_regular_file(root, error)) {
      files.push_back(Describe(root, ""));
    } else if (fs::is_directory(root, error)) {
      for (const std::string& relative : FilesBelow(root))
        files.push_back(Describe(root / relative, FolderOf(relative)));
    } else {
      throw FileSourceError("\"" + source + "\" is no file or folder");
    }
  } else {
    std::string pattern;
    for (size_t i = fixed; i < parts.size(); ++i) pattern += (i > fixed ? "/" : "") + parts[i];
    if (!fs::is_directory(root)) throw FileSourceError("\"" + source + "\" matches no file");
    for (const std::string& relative : FilesBelow(root))
      if (GlobMatches(pattern, relative))
        files.push_back(Describe(root / relative, FolderOf(relative)));
  }
  if (files.empty()) throw FileSourceError("\"" + source + "\" matches no file");
  // A folder's files together, so that the install code switches folders
  // as rarely as it can.
  std::stable_sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) {
    return a.subfolder < b.subfolder;
  });
  return files;
}

}  // namespace kiln::builder
