/*
 * Works out a file path for each record of an installer and writes the records there.
 * PlanExtraction walks the code block once in stored order, remembering the latest output folder,
 * and matches each extract_file to a record by its position. SafeRelative turns the path into one
 * below the output folder or refuses it, and records left without a path get a numbered name.
 * ExtractInstaller reads and checks the file first, then makes the whole plan before it writes
 * anything.
 */
#include "builder/extract.h"

#include <string.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <algorithm>

#include "builder/bytes.h"
#include "builder/data_block.h"
#include "builder/installer.h"
#include "builder/project.h"
#include "builder/string_encoding.h"
#include "format/datablock_format.h"
#include "format/opcodes.h"
#include "format/script_image.h"

namespace kiln::builder {

namespace {

// The text of string reference `ref` in the builder's syntax, or an empty
// text when it is no plain string.
std::string TextAt(const std::vector<uint8_t>& image, const ScriptHeader& header, int32_t ref) {
  const BlockRef strings = header.blocks[BLOCK_STRINGS];
  // Zero and negative references, the latter being language strings, give an empty text, which
  // PlanExtraction treats as no usable name.
  if (ref <= 0 || static_cast<uint32_t>(ref) >= strings.count) return "";
  const size_t at = size_t(strings.offset) + uint32_t(ref);
  if (at >= image.size()) return "";
  const char* begin = reinterpret_cast<const char*>(image.data() + at);
  // The header's block is not checked against the image beforehand, so the search for the NUL is
  // bounded by the image's end.
  return DescribeEncoded(std::string(begin, strnlen(begin, image.size() - at)));
}

// Such a name stands by itself and is not joined to the output folder: `$SYSDIR\x.dll`, `C:\x.dll`
// or `\\server\x.dll`.
bool IsAbsolute(const std::string& path) {
  return (!path.empty() && path[0] == '$') || (path.size() >= 2 && path[1] == ':') ||
         path.rfind("\\\\", 0) == 0;
}

// `path` (backslashes) below the output folder, or an empty text when it
// cannot be made safe.
std::string SafeRelative(const std::string& path) {
  // `$INSTDIR\bin\a.exe` becomes "bin/a.exe", `$SYSDIR\x.dll` becomes "SYSDIR/x.dll" and `C:\x`
  // becomes "C/x". A leading, doubled or trailing backslash leaves an empty part, which is refused
  // below, and so a network path is refused too.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('\\', start), path.size());
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  if (!parts.empty()) {
    std::string& first = parts.front();
    if (first == "$INSTDIR") {
      parts.erase(parts.begin());
    } else if (first.size() > 1 && first[0] == '$') {
      first.erase(0, 1);  // a shell folder or variable: a folder of its name
    } else if (first.size() == 2 && first[1] == ':') {
      first.pop_back();  // a drive: a folder of its letter
    }
  }
  std::string relative;
  for (const std::string& part : parts) {
    // The first part has lost its dollar or colon by now, so one found here belongs to a variable
    // or drive in some other place. A slash would add a folder level that the split did not see.
    if (part.empty() || part == "." || part == ".." ||
        part.find_first_of("/$:") != std::string::npos)
      return "";
    for (char c : part)
      if (static_cast<unsigned char>(c) < 0x20) return "";
    relative += (relative.empty() ? "" : "/") + part;
  }
  return relative;
}

void MakeFolders(const std::string& path) {
  // Makes parents before children and leaves out the last name, which is the file's. The result of
  // mkdir is ignored because the folder often exists already; if one is really lacking, writing
  // the file fails.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
}

}  // namespace

std::vector<ExtractedRecord> PlanExtraction(const std::vector<uint8_t>& image,
                                            const std::vector<StoredRecord>& records) {
  ScriptHeader header;
  if (image.size() < sizeof header) throw InputError("the script image is shorter than its header");
  memcpy(&header, image.data(), sizeof header);
  // extract_file names its record by position in the data, not by number, hence this index.
  std::map<uint32_t, size_t> byPosition;
  for (size_t i = 0; i < records.size(); ++i) byPosition[records[i].position] = i;

  std::vector<ExtractedRecord> plan;
  std::set<std::string> taken;
  std::set<size_t> named;
  std::string outputFolder = "$INSTDIR";
  const BlockRef code = header.blocks[BLOCK_CODE];
  for (uint32_t n = 0; n < code.count; ++n) {
    const size_t at = size_t(code.offset) + size_t(n) * sizeof(Instruction);
    if (at + sizeof(Instruction) > image.size()) break;
    Instruction instruction;
    memcpy(&instruction, image.data() + at, sizeof instruction);
    if (instruction.opcode == OP_CREATE_DIR && instruction.p[1] != 0) {
      // A folder that is a language string gives an empty text. Relative names after it then start
      // with a backslash and are refused until the next create_dir sets a folder.
      outputFolder = TextAt(image, header, instruction.p[0]);
      continue;
    }
    if (instruction.opcode != OP_EXTRACT_FILE) continue;
    const auto record = byPosition.find(static_cast<uint32_t>(instruction.p[2]));
    if (record == byPosition.end()) continue;
    const std::string name = TextAt(image, header, instruction.p[1]);
    const std::string path = SafeRelative(IsAbsolute(name) ? name : outputFolder + "\\" + name);
    // The insert comes last so that only usable paths are reserved. The first instruction to name
    // a path keeps it; a record named at two different paths is planned twice.
    if (name.empty() || path.empty() || !taken.insert(path).second) continue;
    plan.push_back({record->second, path});
    named.insert(record->second);
  }
  for (size_t i = 0; i < records.size(); ++i) {
    if (named.count(i)) continue;
    std::string path = "record-" + std::to_string(i);
    while (!taken.insert(path).second) path += "_";
    plan.push_back({i, path});
  }
  return plan;
}

std::vector<ExtractedRecord> ExtractInstaller(const std::vector<uint8_t>& file,
                                              const std::string& dir) {
  BlockContents contents;
  std::string problem;
  if (!ReadBlock(file, contents, problem)) throw InputError("the file is damaged: " + problem);
  if (contents.hasCrc && contents.storedCrc != contents.computedCrc)
    throw InputError("the CRC does not match: the file is damaged");
  const std::vector<StoredRecord>& records = contents.records;
  const std::vector<ExtractedRecord> plan = PlanExtraction(contents.image, records);
  for (const ExtractedRecord& entry : plan) {
    const std::string path = dir + "/" + entry.path;
    struct stat existing;
    // Checked just before each write, so files written earlier stay in place when a later one
    // stops the run.
    if (stat(path.c_str(), &existing) == 0)
      throw IoError(path + ": already exists; extract into an empty folder");
    MakeFolders(path);
    WriteFileAtomic(path, records[entry.index].bytes);
  }
  return plan;
}

}  // namespace kiln::builder
