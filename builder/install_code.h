// The install code the declarative tables turn into, per section: the
// [[files]] (each destination folder created, each file extracted from its
// record with its stored time, one record per distinct content), then the
// lines of the [[shortcut]], [[registry]] and [[run]] tables, then a call
// of the section's own code.
#ifndef KILN_BUILDER_INSTALL_CODE_H
#define KILN_BUILDER_INSTALL_CODE_H

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "builder/data_block.h"
#include "builder/file_sources.h"
#include "builder/removal_code.h"

namespace kiln::builder {

// A prompt that names the file (the runtime puts its full path into $0)
// and answers Ignore by itself in a silent run: the file is skipped and
// counted as an error rather than the install waiting on a box.
inline constexpr char kWritePrompt[] =
    "Cannot write $0.$\\r$\\nClose the program that uses it and press Retry, press Ignore to "
    "skip the file, or Abort to stop the installation.";

// Overwrite rules by name, as the extraction's mode bits.
// Returns -1 for an unknown name.
int32_t OverwriteMode(const std::string& name);

class InstallCode {
 public:
  // Adds `files` for section `section`, installed below `destination` (a
  // text in the builder's syntax). Their contents become records, appended
  // to `records` and named in `recordNames`, each distinct content once.
  // Throws FileSourceError when a file cannot be read.
  // File names are converted to `codePage`, the installer's; a name it
  // cannot hold throws FileSourceError.
  void Add(const std::vector<SourceFile>& files, const std::string& destination, int32_t mode,
           const std::string& section, int codePage, std::vector<Record>& records,
           std::map<std::string, size_t>& recordNames);

  // Adds assembly lines to run after the section's files.
  void AddLines(const std::string& section, const std::vector<std::string>& lines);

  // Whether any table gave code at all.
  bool empty() const { return sections_.empty(); }
  bool HasSection(const std::string& section) const { return sections_.count(section) != 0; }
  // The label of the section's generated code.
  std::string Label(const std::string& section) const;
  // Kilobytes the section's files take, each rounded up.
  uint32_t SizeKb(const std::string& section) const;
  // Kilobytes every section's files take.
  uint32_t TotalSizeKb() const;

  // What the tables put down, for the uninstaller that takes it away.
  RemovalCode& removal() { return removal_; }
  const RemovalCode& removal() const { return removal_; }

  // The assembly text for every section with files; `sectionCode` names
  // the code label each section gives of its own (called after its files).
  std::string Text(const std::map<std::string, std::string>& sectionCode) const;

 private:
  struct Section {
    size_t number;
    std::vector<std::string> lines;
    std::vector<std::string> after;  // shortcuts, registry values, programs
    std::string outputFolder;        // where the last create_dir points
    uint64_t sizeKb = 0;
  };
  Section& SectionNamed(const std::string& name);

  std::map<std::string, Section> sections_;
  struct StoredFile {
    size_t record;
    std::string name;
  };
  // The records of file contents by size and CRC.
  std::map<std::pair<uint64_t, uint32_t>, std::vector<StoredFile>> fileRecords_;
  size_t fileRecordCount_ = 0;
  RemovalCode removal_;
};

// `text` (raw bytes) as an assembly string literal: quotes and dollar
// signs escaped.
std::string AssemblyString(const std::string& text);
// `text` (already in the builder's text syntax) as an assembly string
// literal: only its quotes escaped.
std::string AssemblyText(const std::string& text);

}  // namespace kiln::builder

#endif
