/*
 * Collects the parts of a script image in memory and writes them out as one block of bytes in
 * Build(). Strings are encoded and placed in the string block as soon as they are added, so their
 * offsets are final at once, while jump targets stay label numbers until Build() resolves them.
 * Code is made by Emit(), with NewLabel() and Bind() naming positions in it; a label may be used
 * before it is bound. ReserveRegistryFolders() has to run before any other string is added.
 * Build() checks the language references across all parts before it lays out the blocks.
 */
#include "builder/script_builder.h"

#include <string.h>

#include <stdexcept>

#include "builder/bytes.h"
#include "builder/default_language.h"
#include "builder/string_encoding.h"

namespace kiln::builder {

namespace {

// The records are packed little-endian structs, and so is the host; the
// image is assembled by copying them whole.
template <typename T>
void Append(std::vector<uint8_t>& out, const T& record) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
  out.insert(out.end(), bytes, bytes + sizeof record);
}

// The limit is INT32_MAX, although the result is unsigned, because string offsets are kept as
// int32_t and negative references mean language strings.
uint32_t Size32(size_t size) {
  if (size > INT32_MAX) throw std::length_error("script image exceeds 2 GiB");
  return static_cast<uint32_t>(size);
}

}  // namespace

ScriptBuilder::ScriptBuilder() {
  memset(&header_, 0, sizeof header_);
  // 0 is a valid code index, so an empty callback needs -1.
  for (int32_t& callback : header_.callbacks) callback = -1;
  header_.backgroundTopColor = 0xFFFFFFFFu;
  header_.backgroundTextColor = 0xFFFFFFFFu;
  header_.listBackColor = -1;
  header_.listTextColor = -1;
  header_.licenseBackColor = -5;  // COLOR_WINDOW
  // Reference 0 must be the empty text.
  Intern(std::string());
}

// Appends the bytes with a closing zero, or returns the offset of an identical earlier string.
// After the constructor the block holds one zero byte, so a first text of three bytes gets offset
// 1 and the block grows to 5 bytes.
int32_t ScriptBuilder::Intern(const std::string& encoded) {
  auto found = interned_.find(encoded);
  if (found != interned_.end()) return found->second;
  int32_t offset = static_cast<int32_t>(Size32(strings_.size()));
  strings_.append(encoded);
  strings_.push_back('\0');
  // Checked again after appending, so that the end of the block is in range as well as the start
  // of this string.
  Size32(strings_.size());
  interned_.emplace(encoded, offset);
  return offset;
}

void ScriptBuilder::ReserveRegistryFolders() {
  if (registryFolders_) return;
  // A size of 1 is the lone zero byte of the empty text that the constructor put there.
  if (strings_.size() != 1)
    throw std::logic_error("the registry folders' strings must come first in the string block");
  // Each offset is fixed in advance, so the table has to list its strings in the order of their
  // offsets. Intern() returning another offset means the block and the table disagree.
  for (const RegistryFolderString& reserved : kRegistryFolderStrings)
    if (Intern(reserved.bytes) != reserved.offset)
      throw std::logic_error("a registry folder's string is not where its code looks");
  registryFolders_ = true;
}

// Whether `encoded` holds a folder code that reads the registry.
static bool UsesRegistryFolder(const std::string& encoded) {
  for (size_t i = 0; i + 2 < encoded.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(encoded[i]);
    if (c == STR_FOLDER && (static_cast<uint8_t>(encoded[i + 1]) & FOLDER_REGISTRY_BIT))
      return true;
    // Skips the operands of a code, so that an operand byte is not taken for a code itself. An
    // escape has one operand and the other codes two: a folder code at 3 moves i to 5, and the
    // loop goes on at 6.
    if (c >= STR_ESCAPE) i += c == STR_ESCAPE ? 1 : 2;
  }
  return false;
}

int32_t ScriptBuilder::AddString(std::string_view text, int* highestLanguageString) {
  EncodedText encoded = EncodeText(text);
  // Tested before Intern(), so a refused text leaves nothing in the string block.
  if (!registryFolders_ && UsesRegistryFolder(encoded.bytes))
    throw std::invalid_argument(
        "$PROGRAMFILES64 and $COMMONFILES64 need the start of the string block (use them in a "
        "description, whose reader keeps it for them)");
  // Only noted here, since the language tables may be added later; Build() compares it with their
  // size.
  if (encoded.highestLanguageString > highestLanguageString_) {
    highestLanguageString_ = encoded.highestLanguageString;
  }
  if (highestLanguageString) *highestLanguageString = encoded.highestLanguageString;
  return Intern(encoded.bytes);
}

int32_t ScriptBuilder::AddRawString(std::string_view bytes) {
  // A zero byte ends a string in the block, so the rest of the text would be cut off. Raw and
  // encoded strings share one table and so share an offset when their bytes are equal.
  if (bytes.find('\0') != std::string_view::npos) {
    throw std::invalid_argument("a raw string cannot hold a zero byte");
  }
  return Intern(std::string(bytes));
}

PageRecord ScriptBuilder::DefaultPage(PageKind kind, int32_t dialogId) {
  PageRecord page;
  memset(&page, 0, sizeof page);
  page.dialogId = dialogId;
  page.kind = kind;
  // -1 means no code, as 0 would name the first instruction. The text references stay 0, the empty
  // text.
  page.preCode = -1;
  page.showCode = -1;
  page.leaveCode = -1;
  // The install-files page moves on by itself when the run ends; its
  // buttons stay disabled while the run goes on.
  page.flags = kind == PAGE_INSTFILES
                   ? PF_BACK_VISIBLE
                   : PF_NEXT_ENABLED | PF_CANCEL_ENABLED | PF_BACK_VISIBLE | PF_BACK_ENABLED;
  return page;
}

size_t ScriptBuilder::AddPage(const PageRecord& page) {
  pages_.push_back(page);
  return pages_.size() - 1;
}

size_t ScriptBuilder::AddSection(const SectionSpec& section) {
  // Leaves room for the closing zero in the record's name field; Build() copies the name relying
  // on this limit.
  if (section.name.size() >= static_cast<size_t>(kTextSize)) {
    throw std::invalid_argument("section name longer than 8191 bytes");
  }
  if (section.name.find('\0') != std::string::npos) {
    throw std::invalid_argument("a section name cannot hold a zero byte");
  }
  sections_.push_back(section);
  return sections_.size() - 1;
}

int32_t ScriptBuilder::Emit(int32_t opcode, std::initializer_list<Arg> params) {
  return Emit(opcode, std::vector<Arg>(params));
}

int32_t ScriptBuilder::Emit(int32_t opcode, const std::vector<Arg>& params) {
  if (params.size() > 6) throw std::invalid_argument("an instruction has at most six parameters");
  PendingInstruction pending;
  memset(&pending.instruction, 0, sizeof pending.instruction);
  pending.instruction.opcode = opcode;
  // -1 marks a plain value; a number from 0 up is a label that Build() turns into a target.
  for (int i = 0; i < 6; ++i) pending.labels[i] = -1;
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i].label() >= 0) {
      if (static_cast<size_t>(params[i].label()) >= labels_.size()) {
        throw std::invalid_argument("unknown label " + std::to_string(params[i].label()));
      }
      // The stored parameter stays 0 until the image is built, so ParamAt() gives 0 for a label.
      pending.labels[i] = params[i].label();
    } else {
      pending.instruction.p[i] = params[i].value();
    }
  }
  code_.push_back(pending);
  return static_cast<int32_t>(code_.size() - 1);
}

void ScriptBuilder::SetParam(int32_t instruction, int param, Arg value) {
  if (instruction < 0 || instruction >= CodeSize() || param < 0 || param >= 6) {
    throw std::out_of_range("no parameter " + std::to_string(param) + " of instruction " +
                            std::to_string(instruction));
  }
  if (value.label() >= 0 && static_cast<size_t>(value.label()) >= labels_.size()) {
    throw std::invalid_argument("unknown label " + std::to_string(value.label()));
  }
  PendingInstruction& pending = code_[instruction];
  // Both slots are written: a label left from before would replace the new plain value in Build().
  pending.labels[param] = value.label();
  pending.instruction.p[param] = value.label() >= 0 ? 0 : value.value();
}

// A label is its index in labels_, and -1 there means not yet bound.
int ScriptBuilder::NewLabel() {
  labels_.push_back(-1);
  return static_cast<int>(labels_.size() - 1);
}

void ScriptBuilder::Bind(int label) {
  if (label < 0 || static_cast<size_t>(label) >= labels_.size()) {
    throw std::invalid_argument("unknown label " + std::to_string(label));
  }
  if (labels_[label] >= 0)
    throw std::invalid_argument("label " + std::to_string(label) + " bound twice");
  // The current code size is the index of the next instruction. A label bound after the last one
  // points just past the end of the code.
  labels_[label] = CodeSize();
}

int32_t ScriptBuilder::LabelIndex(int label) const {
  if (label < 0 || static_cast<size_t>(label) >= labels_.size() || labels_[label] < 0) {
    throw std::invalid_argument("label " + std::to_string(label) + " is not bound");
  }
  return labels_[label];
}

// The position of a text in the list is its language string number. When a text fails to encode,
// no table is added, but the texts before it stay in the string block.
size_t ScriptBuilder::AddLanguage(const LanguageSpec& language) {
  Language table{language.languageId, language.dialogOffset, language.rightToLeft, {}};
  for (size_t i = 0; i < language.strings.size(); ++i) {
    try {
      table.stringOffsets.push_back(AddString(language.strings[i]));
    } catch (const StringSyntaxError& error) {
      // Thrown again with the language and string number in front, keeping the column within that
      // text.
      throw StringSyntaxError(error.column(), "language " + std::to_string(language.languageId) +
                                                  " string " + std::to_string(i) + ": " +
                                                  error.detail());
    }
  }
  languages_.push_back(std::move(table));
  return languages_.size() - 1;
}

uint32_t ScriptBuilder::AddControlColors(const ControlColors& colors) {
  ControlColors stored = colors;
  stored.brush = 0;
  colors_.push_back(stored);
  // A byte offset rather than an index: with 24-byte records the third one gives 48.
  return Size32((colors_.size() - 1) * sizeof(ControlColors));
}

// A negative reference names language string -ref - 1, so -1 is string 0 and -3 is string 2, which
// needs at least three strings. References from 0 up are string offsets and pass. The sum is done
// in 64 bits because negating the lowest int32_t would overflow.
void ScriptBuilder::CheckLanguageReference(int32_t ref, const char* where,
                                           size_t languageStrings) const {
  if (ref < 0 && static_cast<int64_t>(-static_cast<int64_t>(ref) - 1) >=
                     static_cast<int64_t>(languageStrings)) {
    throw std::invalid_argument(std::string(where) + " names language string " +
                                std::to_string(-static_cast<int64_t>(ref) - 1) +
                                ", but the language tables hold " +
                                std::to_string(languageStrings));
  }
}

std::vector<uint8_t> ScriptBuilder::Build() {
  // Paths the runtime always needs a name for. Added here rather than at
  // construction so they do not take the first 64 bytes of the string
  // block, where registry folder codes keep their value names.
  if (header_.uninstallerCopyName == 0)
    header_.uninstallerCopyName = AddString(kUninstallerCopyName);
  // 0 is the empty text and counts as not set. The reference is stored in the builder's own
  // header, so a second Build() finds it there.
  if (header_.uninstallerCopyCommand == 0) {
    header_.uninstallerCopyCommand = AddString(kUninstallerCopyCommand);
  }
  if (header_.renameFilePath == 0) header_.renameFilePath = AddString(kRenameFilePath);
  // Has to come before the count below, which reads the first table.
  if (languages_.empty()) {
    LanguageSpec english;
    english.languageId = kDefaultLanguageId;
    english.strings = DefaultLanguageStrings();
    AddLanguage(english);
  }
  const size_t stringCount = languages_.front().stringOffsets.size();
  for (const Language& table : languages_) {
    if (table.stringOffsets.size() != stringCount) {
      throw std::invalid_argument(
          "language " + std::to_string(table.languageId) + " has " +
          std::to_string(table.stringOffsets.size()) + " strings, language " +
          std::to_string(languages_.front().languageId) + " has " + std::to_string(stringCount) +
          ": all tables need the same number");
    }
  }
  // Covers language strings named inside encoded texts; the checks after it cover fields that
  // refer to one directly. A highest number of 5 needs six strings.
  if (highestLanguageString_ >= 0 && static_cast<size_t>(highestLanguageString_) >= stringCount) {
    throw std::invalid_argument("a text names $(L:" + std::to_string(highestLanguageString_) +
                                "), but the language tables hold " + std::to_string(stringCount) +
                                " strings");
  }
  for (int t = 0; t < kInstallTypeCount; ++t) {
    CheckLanguageReference(header_.installTypeNames[t], "an install type name", stringCount);
  }
  CheckLanguageReference(header_.defaultInstallDir, "defaultInstallDir", stringCount);
  CheckLanguageReference(header_.installDirSuffix, "installDirSuffix", stringCount);
  CheckLanguageReference(header_.uninstallerCopyName, "uninstallerCopyName", stringCount);
  CheckLanguageReference(header_.uninstallerCopyCommand, "uninstallerCopyCommand", stringCount);
  CheckLanguageReference(header_.renameFilePath, "renameFilePath", stringCount);
  for (const PageRecord& page : pages_) {
    for (int32_t ref : {page.caption, page.backText, page.nextText, page.clickText, page.cancelText,
                        page.pageText}) {
      CheckLanguageReference(ref, "a page text", stringCount);
    }
  }
  for (const SectionSpec& section : sections_) {
    CheckLanguageReference(section.nameRef, "a section name", stringCount);
  }

  // Block offsets and the table size go into a copy, so the builder's header keeps only what
  // callers set.
  ScriptHeader header = header_;
  const uint32_t tableSize = Size32(kLanguageTableHeadSize + 4 * stringCount);
  header.languageTableSize = tableSize;

  // Keeps room for the header, which is copied in last, once the block offsets are known.
  std::vector<uint8_t> image(sizeof header);
  // Must be called just before a block's bytes are appended, as the current image size becomes its
  // offset. After the 300-byte header and two 64-byte pages, the sections start at 428.
  auto begin = [&](BlockIndex block, size_t count) {
    header.blocks[block].offset = Size32(image.size());
    header.blocks[block].count = Size32(count);
  };

  begin(BLOCK_PAGES, pages_.size());
  for (const PageRecord& page : pages_) Append(image, page);

  begin(BLOCK_SECTIONS, sections_.size());
  for (const SectionSpec& spec : sections_) {
    SectionRecord record;
    memset(&record, 0, sizeof record);
    record.nameRef = spec.nameRef;
    record.installTypes = spec.installTypes;
    record.flags = spec.flags;
    record.codeStart = spec.codeStart;
    record.instructionCount = spec.instructionCount;
    record.sizeKb = spec.sizeKb;
    // The record was zeroed, so the name is followed by a zero byte without writing one.
    memcpy(record.name, spec.name.data(), spec.name.size());
    Append(image, record);
  }

  begin(BLOCK_CODE, code_.size());
  for (const PendingInstruction& pending : code_) {
    Instruction instruction = pending.instruction;
    for (int i = 0; i < 6; ++i) {
      if (pending.labels[i] < 0) continue;
      const int32_t target = labels_[pending.labels[i]];
      // Only labels that an instruction uses must be bound; an unused one is no error.
      if (target < 0) {
        throw std::invalid_argument("label " + std::to_string(pending.labels[i]) +
                                    " is used as a jump target but never bound");
      }
      // Stored targets count from 1, so a label bound to instruction 0 becomes 1 and stays
      // distinct from a plain 0.
      instruction.p[i] = target + 1;
    }
    Append(image, instruction);
  }

  begin(BLOCK_STRINGS, strings_.size());
  image.insert(image.end(), strings_.begin(), strings_.end());

  begin(BLOCK_LANGUAGES, languages_.size());
  for (const Language& table : languages_) {
    // Kept as an offset, since the resize may move the image's storage.
    size_t at = image.size();
    image.resize(at + tableSize);
    // Written field by field because the 2-byte language number is followed at once by 4-byte
    // values, without padding.
    PutU16(&image[at], table.languageId);
    PutI32(&image[at + 2], table.dialogOffset);
    PutI32(&image[at + 6], table.rightToLeft);
    for (size_t i = 0; i < stringCount; ++i) {
      PutI32(&image[at + kLanguageTableHeadSize + 4 * i], table.stringOffsets[i]);
    }
  }

  begin(BLOCK_COLORS, colors_.size());
  for (const ControlColors& colors : colors_) Append(image, colors);

  begin(BLOCK_BACKGROUND_FONT, 1);
  image.insert(image.end(), font_.begin(), font_.end());

  header.blocks[BLOCK_DATA].offset = 0;
  header.blocks[BLOCK_DATA].count = 0;
  // begin() checks only where blocks start; this checks the end of the last one.
  Size32(image.size());
  memcpy(image.data(), &header, sizeof header);
  return image;
}

}  // namespace kiln::builder
