// The files a [[files]] table names: a single file, a folder taken whole,
// or a glob (* and ? within a name, ** across folders), each with the
// folder below the destination it is installed into.
#ifndef KILN_BUILDER_FILE_SOURCES_H
#define KILN_BUILDER_FILE_SOURCES_H

#include <stdint.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kiln::builder {

struct SourceFile {
  std::string path;       // on this machine
  std::string subfolder;  // below the destination, '\\'-separated, "" for none
  std::string name;       // the file's name
  uint64_t size = 0;
  uint64_t fileTime = 0;  // last modification as a Windows FILETIME (100 ns since 1601)
};

// A source that names nothing or cannot be read.
class FileSourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The files `source` (relative to `baseDir`, '/'-separated) names, by
// folder, each folder's in name order. A folder gives every file below it, kept in its
// subfolders; a glob keeps the folders below its last fixed folder.
// Throws FileSourceError when it names no file.
std::vector<SourceFile> ExpandFileSource(const std::string& baseDir, const std::string& source);

// Whether `path` ('/'-separated, relative) matches `pattern`: * and ?
// within one name, ** for any number of whole folders.
bool GlobMatches(const std::string& pattern, const std::string& path);

}  // namespace kiln::builder

#endif
