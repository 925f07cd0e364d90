/*
 * Turns files and ready-made assembly lines into one labelled routine per install section. Add
 * emits the folder and extraction lines, stores each distinct content as a record and tells
 * removal_ what was put down, while AddLines collects what runs afterwards. Both create a section
 * on first use, and Text finally joins everything, so it has to be called after them.
 */
#include "builder/install_code.h"

#include <string.h>

#include <fstream>
#include <iterator>

#include "builder/code_page.h"
#include "builder/data_block.h"
#include "format/operand_values.h"

namespace kiln::builder {

namespace {

struct NamedMode {
  const char* name;
  int32_t mode;
};
constexpr NamedMode kModes[] = {
    {"always", OVERWRITE_ALWAYS},
    {"never", OVERWRITE_NEVER},
    {"try", OVERWRITE_TRY},
    {"newer", OVERWRITE_IF_OLDER},
    {"different", OVERWRITE_IF_DIFFERENT},
};

// A name from the disk (UTF-8) in the installer's code page.
std::string InCodePage(const std::string& name, int codePage) {
  // Rethrown as FileSourceError with the name included, so callers of Add meet one kind of error
  // for an unusable file.
  try {
    return FromUtf8(name, codePage);
  } catch (const CodePageError& error) {
    throw FileSourceError("the file name \"" + name + "\": " + error.what());
  }
}

// A file's contents, read through once: their size and CRC.
std::pair<uint64_t, uint32_t> SizeAndCrc(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileSourceError(path + ": cannot be read");
  std::vector<char> buffer(1 << 16);
  uint64_t size = 0;
  uint32_t crc = 0;
  // The last, short read fails but still delivers bytes, hence the gcount test. A file of 70000
  // bytes arrives as 65536 and then 4464.
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    const size_t got = static_cast<size_t>(in.gcount());
    crc = ContinueCrc32(crc, reinterpret_cast<const uint8_t*>(buffer.data()), got);
    size += got;
  }
  // Tells a real read error from the normal end of the file, which also stops the loop.
  if (in.bad()) throw FileSourceError(path + ": cannot be read");
  return {size, crc};
}

// Whether two files of the same size hold the same bytes, read side by side.
bool SameContents(const std::string& a, const std::string& b) {
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  // Any doubt counts as different: the cost is a second record, whereas a wrong match would
  // install the wrong contents.
  if (!first || !second) return false;
  std::vector<char> x(1 << 16), y(1 << 16);
  for (;;) {
    first.read(x.data(), x.size());
    second.read(y.data(), y.size());
    if (first.gcount() != second.gcount()) return false;
    // Nothing more from either file means equal only if both reached their end; a read error gives
    // false.
    if (first.gcount() == 0) return first.eof() && second.eof();
    if (memcmp(x.data(), y.data(), static_cast<size_t>(first.gcount())) != 0) return false;
  }
}

}  // namespace

int32_t OverwriteMode(const std::string& name) {
  for (const NamedMode& mode : kModes)
    if (name == mode.name) return mode.mode;
  return -1;
}

namespace {

// `text` for the inside of an assembly string literal.
std::string Escaped(const std::string& text) {
  // A dollar sign starts an escape in the text syntax, so it is doubled: a$b" becomes a$$b$".
  std::string out;
  for (char c : text) {
    if (c == '"')
      out += "$\"";
    else if (c == '$')
      out += "$$";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string AssemblyString(const std::string& text) { return "\"" + Escaped(text) + "\""; }

std::string AssemblyText(const std::string& text) {
  std::string out = "\"";
  // Dollar signs stay as they are, so $0 still means the variable here, while AssemblyString would
  // make it the literal text $$0.
  for (char c : text) out += c == '"' ? std::string("$\"") : std::string(1, c);
  return out + "\"";
}

InstallCode::Section& InstallCode::SectionNamed(const std::string& name) {
  auto found = sections_.find(name);
  if (found == sections_.end()) {
    Section fresh;
    // Numbers follow the order of creation and stay unique because sections are never removed.
    // References handed out earlier remain valid, as inserting into a std::map moves no element.
    fresh.number = sections_.size();
    found = sections_.emplace(name, fresh).first;
  }
  return found->second;
}

void InstallCode::Add(const std::vector<SourceFile>& files, const std::string& destination,
                      int32_t mode, const std::string& section, int codePage,
                      std::vector<Record>& records, std::map<std::string, size_t>& recordNames) {
  Section& code = SectionNamed(section);
  // The mode must be a known one: the -1 that OverwriteMode returns for an unknown name would set
  // every bit.
  const uint32_t modeWord = static_cast<uint32_t>(mode) | PROMPT_SKIP_WHEN_SILENT;
  for (const SourceFile& file : files) {
    // The destination is text syntax already; what comes from the disk is
    // escaped.
    std::string folder = AssemblyText(destination);
    // Drops the closing quote so that the subfolder lands inside the same literal; it is put back
    // below.
    folder.pop_back();
    if (!file.subfolder.empty()) folder += "\\" + Escaped(InCodePage(file.subfolder, codePage));
    folder += '"';
    // Each extraction goes to the output folder the last create_dir set.
    if (folder != code.outputFolder) {
      // Only a change of folder emits a line: files in A, A, B, A give three create_dir lines.
      code.outputFolder = folder;
      code.lines.push_back("  create_dir " + folder + " 1");
      removal_.Folder(folder);
    }
    const std::string name = InCodePage(file.name, codePage);
    removal_.File(folder.substr(0, folder.size() - 1) + "\\" + Escaped(name) + "\"");

    // The file is read while the installer is compressed; here only its
    // size and CRC are taken. Identical contents share one record, found
    // by size and CRC and then compared.
    const std::pair<uint64_t, uint32_t> key = SizeAndCrc(file.path);
    std::string stored;
    // The remembered indexes point into records, so every call of Add must pass the same vector.
    // Once a match is found, the empty test spares further comparisons.
    for (const auto& [index, name] : fileRecords_[key])
      if (stored.empty() && SameContents(records[index].path, file.path)) stored = name;
    if (stored.empty()) {
      stored = "__file_" + std::to_string(fileRecordCount_++);
      // The new record's index is the vector's size before the push, so both maps must be filled
      // first. Names have their own counter, independent of that index.
      recordNames.emplace(stored, records.size());
      fileRecords_[key].push_back({records.size(), stored});
      records.push_back(Record::FromFile(file.path, key.first, key.second));
    }
    // The 64-bit file time is passed as two 32-bit numbers, low half first. The prompt is already
    // in text syntax and needs only its quotes.
    code.lines.push_back("  extract_file " + std::to_string(modeWord) + " " + AssemblyString(name) +
                         " " + stored + " " + std::to_string(static_cast<uint32_t>(file.fileTime)) +
                         " " + std::to_string(static_cast<uint32_t>(file.fileTime >> 32)) + " \"" +
                         kWritePrompt + "\"");
    // 1 and 1024 bytes count as 1, 1025 as 2. Files sharing a record each count, since each takes
    // up space once installed.
    code.sizeKb += (file.size + 1023) / 1024;
  }
}

void InstallCode::AddLines(const std::string& section, const std::vector<std::string>& lines) {
  Section& code = SectionNamed(section);
  // Kept apart from the file lines, so these run after all files even if Add is called later.
  code.after.insert(code.after.end(), lines.begin(), lines.end());
}

std::string InstallCode::Label(const std::string& section) const {
  // The section must exist, otherwise at() throws std::out_of_range; HasSection tells beforehand.
  return "__files_" + std::to_string(sections_.at(section).number);
}

uint32_t InstallCode::SizeKb(const std::string& section) const {
  const auto found = sections_.find(section);
  if (found == sections_.end()) return 0;
  return found->second.sizeKb > UINT32_MAX ? UINT32_MAX
                                           : static_cast<uint32_t>(found->second.sizeKb);
}

uint32_t InstallCode::TotalSizeKb() const {
  uint64_t total = 0;
  // Adds the unclamped 64-bit sizes, so only the final sum is limited to 32 bits.
  for (const auto& [name, code] : sections_) total += code.sizeKb;
  return total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

std::string InstallCode::Text(const std::map<std::string, std::string>& sectionCode) const {
  std::string text;
  // Sections come out in name order, so their label numbers need not ascend. Entries of
  // sectionCode for sections not held here are ignored.
  for (const auto& [name, code] : sections_) {
    text += "\n" + Label(name) + ":\n";
    for (const std::string& line : code.lines) text += line + "\n";
    for (const std::string& line : code.after) text += line + "\n";
    const auto own = sectionCode.find(name);
    if (own != sectionCode.end()) text += "  call " + own->second + "\n";
    text += "  return\n";
  }
  return text;
}

}  // namespace kiln::builder
