// `kiln extract`: the records of an installer written out as files, each
// where the installer's extract_file instructions put it.
#ifndef KILN_BUILDER_EXTRACT_H
#define KILN_BUILDER_EXTRACT_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "builder/block_reader.h"

namespace kiln::builder {

struct ExtractedRecord {
  size_t index;      // the record's number, as `kiln inspect` lists it
  std::string path;  // relative to the output folder, '/' between names
};

// Where each record goes: for every extract_file, the path it names (a
// relative name joined to the folder the last create_dir made the output
// folder), below the output folder with a leading $INSTDIR left off and
// any other variable as a folder of its name ("SYSDIR/x.dll"). A record no
// extract_file names, or named by a path that cannot be made safe (a
// variable inside it, "..", a language string), is "record-<index>".
std::vector<ExtractedRecord> PlanExtraction(const std::vector<uint8_t>& image,
                                            const std::vector<StoredRecord>& records);

// Reads the installer or data block `file` and writes its records below
// `dir` as PlanExtraction says. Throws InputError when the file is damaged
// and IoError when a file cannot be written or already exists.
std::vector<ExtractedRecord> ExtractInstaller(const std::vector<uint8_t>& file,
                                              const std::string& dir);

}  // namespace kiln::builder

#endif
