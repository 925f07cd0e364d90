// The reader of an installer description (see project.h): one class, its
// parts in project.cpp (the whole and the code), project_installer.cpp
// ([installer] and [product]), project_pages.cpp and project_sections.cpp
// (sections and the declarative tables that belong to them).
#ifndef KILN_BUILDER_PROJECT_READER_H
#define KILN_BUILDER_PROJECT_READER_H

#include <stdint.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "builder/assembler.h"
#include "builder/install_code.h"
#include "builder/product.h"
#include "builder/project.h"
#include "builder/script_builder.h"
#include "builder/string_encoding.h"
#include "builder/toml_fields.h"

namespace kiln::builder {

struct NamedBit {
  const char* name;
  uint32_t bit;
};

struct PageKindName {
  const char* name;
  PageKind kind;
  int32_t dialogId;  // 0: the kind has no template among the resources
};

// A field that names code, resolved once every instruction is known: a
// label name, or a code index given as a number.
struct Deferred {
  enum Kind { kCallback, kPage, kSection, kParam } kind;
  const toml::node* node;
  std::string field;
  size_t index;                // page, section or instruction
  int slot;                    // callback slot; page 0 pre, 1 show, 2 leave; parameter
  bool countToReturn = false;  // section: instructionCount up to OP_RETURN
};

inline std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

class ProjectReader {
 public:
  // `stub`: the stub the installer is built for, needed by uninstaller
  // records; `nested`: reading an uninstaller's own description;
  // `signUninstaller`: a [product]'s uninstaller is made whole, signed and
  // carried as a file.
  ProjectReader(std::string file, const std::vector<uint8_t>* stub, bool nested,
                FileSigner signUninstaller = {})
      : file_(std::move(file)),
        dir_(DirectoryOf(file_)),
        stub_(stub),
        nested_(nested),
        signUninstaller_(std::move(signUninstaller)) {}

  DataBlockInput Read();

 private:
  // Runs `fn` on each [[key]] table, in `order` (indices) when given.
  template <typename Fn>
  void ForEachTable(const toml::node* node, const char* key, Fn fn,
                    const std::vector<size_t>* order = nullptr) {
    if (!node) return;
    const toml::array* array = node->as_array();
    if (!array || !array->is_array_of_tables()) {
      throw InputError(Located(file_, node, key, std::string("expected [[") + key + "]] tables"));
    }
    for (size_t n = 0; n < array->size(); ++n) {
      const size_t index = order ? order->at(n) : n;
      Fields f(file_, *array->get(index)->as_table(),
               "[[" + std::string(key) + "]] " + std::to_string(index));
      fn(f);
      f.RejectUnknown();
    }
  }

  uint32_t Bits(Fields& f, const char* key, const NamedBit* names, size_t count, uint32_t fallback);

  uint32_t Color(Fields& f, const char* key, uint32_t fallback);

  int32_t Text(const toml::node& node, const std::string& field, bool raw = false);

  void NoteLanguageUse(const toml::node& node, const std::string& field, int highest);

  // Every language string a text names must exist in the tables.
  void CheckLanguageUses() const;

  // The installer's code page for every text outside the language tables:
  // [installer] code_page, else that of the last language table (the one
  // the runtime falls back on), else 1252.
  void ChooseCodePage(const toml::node* installer);

  // `text` (UTF-8) in the installer's code page.
  std::string Ansi(const toml::node& node, const std::string& field, const std::string& text);

  // The code text in the installer's code page, line by line, so that a
  // character it cannot hold is reported with its line.
  std::string AnsiCode(const std::string& text, size_t firstLine);

  // "$5.00" and "$1,000" in a text are variables 5 and 1 followed by more
  // text: most likely an amount of money meant literally ($$5.00).
  void WarnOnAmounts(const toml::node& node, const std::string& field, const std::string& text);

  int32_t TextField(Fields& f, const char* key, bool raw = false);

  void CodeField(Fields& f, const char* key, Deferred::Kind kind, size_t index, int slot,
                 bool countToReturn = false);

  int32_t ResolveCode(const Deferred& ref);

  void ResolveCodeRefs();

  void ReadRecord(Fields& f);

  // A path in the description: relative ones start from its directory.
  std::string Resolve(const std::string& path) const;

  std::vector<uint8_t> ReadNamedFile(Fields& f, const toml::node* node, const char* field);

  // The uninstaller's description read as a project of its own, flagged as
  // an uninstaller, and written as the record that follows the patch list.
  std::vector<uint8_t> UninstallerBlock(Fields& f, const toml::node* node, const char* key);

  void AddRecord(Fields& f, const std::string& name, std::vector<uint8_t> bytes);

  // The names of the [[language]] tables' `named` strings, numbered after
  // the positional ones: the first table's in name order, then names only
  // later tables give.
  void NoteLanguageNames(const toml::node* languages);
  // The table's texts for every named string, in that order.
  void ReadNamedStrings(Fields& f, LanguageSpec& spec, int codePage);

  void ReadLanguage(Fields& f);
  // The [[language]] tables with the one [installer] fallback_language
  // names moved last, where the runtime falls back on it.
  std::vector<size_t> FallbackLast(const toml::node* languages, const toml::node* installer) const;

  Arg Param(const toml::node& node, const std::string& field);

  // The line of the file on which line 1 of the code text stands: a
  // multi-line string that opens with a line break starts on the next line.
  size_t CodeFirstLine(const toml::node& code) const;

  // The description's code and, after it, the code its [[files]] tables
  // give; either may be missing.
  void ReadCode(const toml::node* codeNode);

  void ReadInstruction(Fields& f);

  void ReadInstaller(Fields& f);

  // The install's per-machine settings go into effect before anything else
  // runs: the generated init code sets them, then runs the script's own.
  bool WrapsInit() const { return product_ && product_->perMachine; }

  // The product's name, which the language tables' captions default to.
  void NoteProductName(const toml::node* product) {
    const toml::table* table = product ? product->as_table() : nullptr;
    const toml::node* name = table ? table->get("name") : nullptr;
    if (name && name->is_string()) productName_ = name->as_string()->get();
  }

  // The branding line and the caption a table does not give itself, from
  // the product's name where the table's code page can hold it.
  void NameAfterProduct(LanguageSpec& spec, size_t given, int codePage) const;

  // A product without language tables gets the built-in English one,
  // named after it.
  void AddProductLanguage();

  // [product]: the uninstaller (generated from what the tables install,
  // or from a description of its own) as two records, and the code that
  // writes it and the list entry, run by a hidden section after every
  // other one.
  void ReadProduct(const toml::node& node, const toml::node* installer);

  // The init callback the description names: a label, a 1-based code
  // position for an index, or nothing.
  static std::string OwnInitCode(const toml::node* installer);

  // What the product implies unless [installer] says otherwise: the
  // installation folder, found again in the list entry on the next run.
  void ApplyProductDefaults();
  // The stub's manifest and version block say what the product is, and
  // ask for an administrator for a per-machine one.
  void GiveStubTheProductsIdentity(Fields& f);
  std::vector<uint8_t> SignedUninstaller(const std::vector<uint8_t>& block);

  // The hidden section that writes the uninstaller and the list entry:
  // selected under every install type, never shown.
  void AddProductSection();

  // The parameters a page without `params` gets: the directory page edits
  // the installation folder; the components page's texts, for a script
  // with install types (0, 1) and without (2, 3).
  void DefaultParams(PageRecord& page);

  // A licence page's accept = "checkbox" or "radio": the built-in template
  // with that accept control, which Next waits for; 0 without one.
  int32_t AcceptTemplate(Fields& f, const PageKindName& kind);

  void ReadPage(Fields& f);

  // write_reg stores its data by kind (1 text, 4 number, 3 record) under
  // the registry type it is given; a type the kind does not produce gives
  // a value whose bytes do not say what its type claims.
  void WarnOnRegistryTypes();

  // A box without a silent answer stops an unattended /S run until
  // someone answers it.
  void WarnOnBoxesWithoutSilentAnswers();

  // Every page with a dialog has its template in the stub, under each
  // language's dialog offset: a missing one would leave the page empty.
  void CheckPageTemplates();

  // Every group a section opens is closed by a later one, and no section
  // closes a group that is not open.
  void CheckSectionGroups();

  // The sections' names and code labels, which [[files]] tables name
  // before the sections themselves are read.
  void NoteSectionNames(const toml::node* sections);

  // The named section a [[files]], [[shortcut]], [[registry]] or [[run]]
  // table belongs to: its `section`, or the only named one.
  std::string SectionFor(Fields& f);

  void ReadFiles(Fields& f);

  void ReadSection(Fields& f);

  std::string file_;
  std::string dir_;
  std::string text_;  // the description as read
  const std::vector<uint8_t>* stub_;
  bool nested_;
  FileSigner signUninstaller_;
  ScriptBuilder script_;
  DataBlockInput input_;
  LabelTable labels_;
  std::map<std::string, size_t> recordNames_;
  std::vector<Deferred> deferred_;
  std::vector<Deferred> targets_;  // jump targets, checked once all labels are bound
  struct LanguageUse {
    const toml::node* node;
    std::string field;
    int highest;
    size_t line = 0;  // overrides the node's line (code text)
  };
  std::vector<LanguageUse> languageUses_;           // checked once every language table is read
  std::vector<const toml::table*> sectionTables_;   // by section index, for messages
  std::vector<const toml::table*> pageTables_;      // by page index
  std::vector<std::string> sectionNames_;           // the named sections, in order
  std::map<std::string, std::string> sectionCode_;  // section name -> its code label
  InstallCode installCode_;
  std::deque<toml::value<std::string>> generatedLabels_;  // stable nodes for deferred refs
  std::vector<int32_t> dialogOffsets_;                    // by language
  int lastLanguageCodePage_ = 1252;
  int codePage_ = 1252;  // of every text outside the language tables
  size_t languageStrings_ = 0;
  std::vector<UninstallerLanguage> languages_;  // as read, for a generated uninstaller
  std::optional<Product> product_;
  LanguageNames languageNames_;
  std::vector<std::string> languageNameOrder_;
  std::string productName_;  // as written, known before the language tables
  std::string productCode_;  // the assembly [product] adds
};

}  // namespace kiln::builder

#endif
