// Lays out a complete script image.
//
//   +0     ScriptHeader (300 bytes)
//   then, back to back and in this order: pages (64 bytes each), sections
//   (8216 bytes each), code (28-byte instructions), strings (encoded, the
//   first one empty), language tables (languageTableSize bytes each),
//   control colours (24 bytes each), the background LOGFONTA (60 bytes).
//   BLOCK_DATA is left at offset 0, count 0: the loader replaces it.
//
// Block counts: pages, sections, instructions, string bytes, languages,
// colour records, 1 font.
#ifndef KILN_BUILDER_SCRIPT_BUILDER_H
#define KILN_BUILDER_SCRIPT_BUILDER_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "format/script_image.h"

namespace kiln::builder {

struct SectionSpec {
  std::string name;     // stored display name, raw bytes (at most 8191)
  int32_t nameRef = 0;  // string reference expanded into name per language
  uint32_t installTypes = 0;
  uint32_t flags = 0;
  int32_t codeStart = -1;
  int32_t instructionCount = 0;
  int32_t sizeKb = 0;
};

struct LanguageSpec {
  uint16_t languageId = 1033;
  int32_t dialogOffset = 0;
  int32_t rightToLeft = 0;
  std::vector<std::string> strings;  // texts in the builder's text syntax
};

// One instruction parameter: a plain value, or the 1-based jump target of a
// label, resolved when the image is built.
class Arg {
 public:
  Arg(int32_t value) : value_(value) {}  // NOLINT: plain values read naturally
  static Arg Target(int label) {
    Arg arg(0);
    arg.label_ = label;
    return arg;
  }
  int32_t value() const { return value_; }
  int label() const { return label_; }

 private:
  int32_t value_;
  int label_ = -1;
};

// What Build() puts into the header's uninstaller and rename-file fields
// when they are still 0: the uninstaller's copy in the temporary directory
// named by letter (variable 1), started with the first instance's
// arguments (variable 0) and the installation directory.
constexpr const char* kUninstallerCopyName = "$TEMP\\Un_$1.exe";
constexpr const char* kUninstallerCopyCommand = "\"$TEMP\\Un_$1.exe\"$0 _?=$INSTDIR";
constexpr const char* kRenameFilePath = "$WINDIR\\wininit.ini";

class ScriptBuilder {
 public:
  // Header defaults: every callback empty (-1), no background window or
  // caption (0xFFFFFFFF), list colours left alone (-1), the licence on the
  // system window colour (-5), everything else 0 (see above for the three
  // paths Build() fills in).
  ScriptBuilder();

  ScriptHeader& Header() { return header_; }
  const ScriptHeader& Header() const { return header_; }

  // Encodes `text` (see string_encoding.h) and returns its reference, a
  // byte offset in BLOCK_STRINGS; identical encodings share one offset and
  // the empty text is 0. `highestLanguageString`, when given, receives the
  // highest language string the text names, or -1. Throws StringSyntaxError.
  int32_t AddString(std::string_view text, int* highestLanguageString = nullptr);
  // Stores `bytes` unencoded, for the fields read raw. Throws
  // std::invalid_argument when they hold a zero byte.
  int32_t AddRawString(std::string_view bytes);

  // Puts the registry value names and default texts that $PROGRAMFILES64
  // and $COMMONFILES64 name first in the string block, where their folder
  // codes reach (kRegistryFolderStrings). Must come before any other
  // string; AddString refuses a text with those folders without it.
  void ReserveRegistryFolders();
  bool RegistryFoldersReserved() const { return registryFolders_; }

  // A page of `kind` with no code, no texts and Next, Cancel and Back
  // enabled and visible.
  static PageRecord DefaultPage(PageKind kind, int32_t dialogId);
  size_t AddPage(const PageRecord& page);
  PageRecord& Page(size_t index) { return pages_.at(index); }

  size_t AddSection(const SectionSpec& section);
  SectionSpec& Section(size_t index) { return sections_.at(index); }
  size_t SectionCount() const { return sections_.size(); }

  // Appends an instruction and returns its code index. At most six params.
  int32_t Emit(int32_t opcode, std::initializer_list<Arg> params = {});
  int32_t Emit(int32_t opcode, const std::vector<Arg>& params);
  int32_t CodeSize() const { return static_cast<int32_t>(code_.size()); }
  // Replaces parameter `param` (0..5) of instruction `instruction`.
  void SetParam(int32_t instruction, int param, Arg value);
  // The opcode of instruction `instruction`.
  int32_t OpcodeAt(int32_t instruction) const { return code_.at(instruction).instruction.opcode; }
  // Parameter `param` (0..5) of instruction `instruction` as stored.
  int32_t ParamAt(int32_t instruction, int param) const {
    return code_.at(instruction).instruction.p[param];
  }

  // Labels name instructions: Bind attaches a label to the next instruction
  // emitted. Arg::Target(label) puts its 1-based target into a parameter;
  // LabelIndex gives its 0-based code index (for callbacks and sections)
  // once bound.
  int NewLabel();
  void Bind(int label);
  int32_t LabelIndex(int label) const;

  // Language tables: strings are encoded and interned here. Every table
  // must have the same number of strings. Without any, Build() adds the
  // default US English table.
  size_t AddLanguage(const LanguageSpec& language);
  size_t LanguageCount() const { return languages_.size(); }

  // Appends a control-colour record (its brush word is stored as 0) and
  // returns its byte offset in BLOCK_COLORS.
  uint32_t AddControlColors(const ControlColors& colors);

  std::array<uint8_t, kLogFontSize>& BackgroundFont() { return font_; }

  // The finished image. Throws std::invalid_argument when it would be
  // inconsistent: language tables of different sizes, a language string
  // named that no table has, or a label never bound.
  std::vector<uint8_t> Build();

 private:
  struct Language {
    uint16_t languageId;
    int32_t dialogOffset;
    int32_t rightToLeft;
    std::vector<int32_t> stringOffsets;
  };
  struct PendingInstruction {
    Instruction instruction;
    int labels[6];
  };

  int32_t Intern(const std::string& encoded);
  void CheckLanguageReference(int32_t ref, const char* where, size_t languageStrings) const;

  ScriptHeader header_;
  std::vector<PageRecord> pages_;
  std::vector<SectionSpec> sections_;
  std::vector<PendingInstruction> code_;
  std::vector<int32_t> labels_;  // code index per label, -1 until bound
  std::string strings_;
  std::map<std::string, int32_t> interned_;
  int highestLanguageString_ = -1;
  bool registryFolders_ = false;
  std::vector<Language> languages_;
  std::vector<ControlColors> colors_;
  std::array<uint8_t, kLogFontSize> font_{};
};

}  // namespace kiln::builder

#endif
