// An installer description in TOML: [installer] settings, [[language]]
// tables, [[page]]s, [[section]]s, [[record]]s of data, and code as raw
// [[instruction]]s and as assembly text (`code`). builder/README.md
// documents every field.
#include "builder/project.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "builder/assembler.h"
#include "builder/code_page.h"
#include "builder/default_language.h"
#include "builder/file_sources.h"
#include "builder/install_code.h"
#include "builder/install_tables.h"
#include "builder/installer.h"
#include "builder/operations.h"
#include "builder/pe_resources.h"
#include "builder/script_builder.h"
#include "builder/string_encoding.h"
#include "builder/text_chars.h"
#include "builder/toml_fields.h"
#include "builder/uninstaller.h"
#include "format/datablock_format.h"
#include "format/opcodes.h"
#include "script/script_image.h"

namespace kiln::builder {

namespace {

struct NamedBit {
  const char* name;
  uint32_t bit;
};

constexpr NamedBit kHeaderFlags[] = {
    {"details_shown", HF_DETAILS_SHOWN},       {"details_never", HF_DETAILS_NEVER},
    {"colored_progress", HF_COLORED_PROGRESS}, {"auto_close", HF_AUTO_CLOSE},
    {"no_root_dir", HF_NO_ROOT_DIR},           {"tree_custom_only", HF_TREE_CUSTOM_ONLY},
    {"tree_read_only", HF_TREE_READ_ONLY},
};

constexpr NamedBit kPageFlags[] = {
    {"accepted", PF_ACCEPTED},
    {"next_enabled", PF_NEXT_ENABLED},
    {"cancel_enabled", PF_CANCEL_ENABLED},
    {"back_visible", PF_BACK_VISIBLE},
    {"accept_control", PF_ACCEPT_CONTROL},
    {"back_enabled", PF_BACK_ENABLED},
    {"no_dir_check", PF_NO_DIR_CHECK},
};

constexpr NamedBit kSectionFlags[] = {
    {"selected", SF_SELECTED}, {"group_start", SF_GROUP_START}, {"group_end", SF_GROUP_END},
    {"bold", SF_BOLD},         {"read_only", SF_READ_ONLY},     {"expanded", SF_EXPANDED},
    {"partial", SF_PARTIAL},   {"toggle_all", SF_TOGGLE_ALL},   {"name_changed", SF_NAME_CHANGED},
};

constexpr NamedBit kRegistryRoots[] = {
    {"HKCR", 0x80000000u}, {"HKEY_CLASSES_ROOT", 0x80000000u},
    {"HKCU", 0x80000001u}, {"HKEY_CURRENT_USER", 0x80000001u},
    {"HKLM", 0x80000002u}, {"HKEY_LOCAL_MACHINE", 0x80000002u},
    {"HKU", 0x80000003u},  {"HKEY_USERS", 0x80000003u},
};

struct PageKindName {
  const char* name;
  PageKind kind;
  int32_t dialogId;  // 0: the kind has no template among the resources
};

constexpr PageKindName kPageKinds[] = {
    {"license", PAGE_LICENSE, 102},     {"components", PAGE_COMPONENTS, 104},
    {"directory", PAGE_DIRECTORY, 103}, {"instfiles", PAGE_INSTFILES, 106},
    {"confirm", PAGE_CONFIRM, 107},     {"custom", PAGE_CUSTOM, -1},
};

// The licence page's templates with an accept check box, and with accept
// and decline radio buttons.
constexpr int32_t kLicenceCheckBoxDialog = 108;
constexpr int32_t kLicenceRadioDialog = 109;

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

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

class ProjectReader {
 public:
  // `stub`: the stub the installer is built for, needed by uninstaller
  // records; `nested`: reading an uninstaller's own description.
  ProjectReader(std::string file, const std::vector<uint8_t>* stub, bool nested)
      : file_(std::move(file)), dir_(DirectoryOf(file_)), stub_(stub), nested_(nested) {}

  DataBlockInput Read() {
    try {
      const std::vector<uint8_t> bytes = ReadFileBytes(file_);
      text_.assign(bytes.begin(), bytes.end());
    } catch (const IoError&) {
      throw InputError(file_ + ": File could not be opened for reading");
    }
    toml::table root;
    try {
      root = toml::parse(text_, file_);
    } catch (const toml::parse_error& error) {
      std::string where = file_;
      if (error.source().begin.line > 0) where += ":" + std::to_string(error.source().begin.line);
      throw InputError(where + ": " + std::string(error.description()));
    }
    Fields top(file_, root, "");
    const toml::node* records = top.Get("record");
    const toml::node* languages = top.Get("language");
    const toml::node* instructions = top.Get("instruction");
    const toml::node* installer = top.Get("installer");
    const toml::node* pages = top.Get("page");
    const toml::node* sections = top.Get("section");
    const toml::node* code = top.Get("code");
    const toml::node* files = top.Get("files");
    const toml::node* shortcuts = top.Get("shortcut");
    const toml::node* registry = top.Get("registry");
    const toml::node* runs = top.Get("run");
    top.RejectUnknown();

    // Records first (instructions name them), then languages (so texts may
    // name their strings), then code (so settings may name labels).
    ForEachTable(records, "record", [this](Fields& f) { ReadRecord(f); });
    ForEachTable(languages, "language", [this](Fields& f) { ReadLanguage(f); });
    ChooseCodePage(installer);
    NoteSectionNames(sections);
    ForEachTable(files, "files", [this](Fields& f) { ReadFiles(f); });
    ForEachTable(shortcuts, "shortcut", [this](Fields& f) {
      const std::string section = SectionFor(f);
      installCode_.AddLines(section, ShortcutLines(f, codePage_));
    });
    ForEachTable(registry, "registry", [this](Fields& f) {
      const std::string section = SectionFor(f);
      installCode_.AddLines(section, RegistryLines(f, codePage_, input_.records, recordNames_));
    });
    ForEachTable(runs, "run", [this](Fields& f) {
      const std::string section = SectionFor(f);
      installCode_.AddLines(section, RunLines(f, codePage_));
    });
    ForEachTable(instructions, "instruction", [this](Fields& f) { ReadInstruction(f); });
    if (code || !installCode_.empty()) ReadCode(code);
    if (installer) {
      if (!installer->is_table())
        throw InputError(Located(file_, installer, "installer", "expected a table"));
      Fields f(file_, *installer->as_table(), "installer");
      ReadInstaller(f);
      f.RejectUnknown();
    }
    ForEachTable(pages, "page", [this](Fields& f) { ReadPage(f); });
    ForEachTable(sections, "section", [this](Fields& f) { ReadSection(f); });
    CheckSectionGroups();
    CheckPageTemplates();
    ResolveCodeRefs();
    CheckLanguageUses();
    WarnOnRegistryTypes();

    try {
      input_.scriptImage = script_.Build();
    } catch (const std::invalid_argument& error) {
      throw InputError(file_ + ": " + error.what());
    } catch (const std::length_error& error) {
      throw InputError(file_ + ": " + error.what());
    }
    // The runtime's own check, so that nothing the builder writes is
    // refused by the stub; the checks above name the cause where they can.
    if (!ValidateScriptImage(input_.scriptImage.data(),
                             static_cast<uint32_t>(input_.scriptImage.size()))) {
      throw InputError(file_ + ": the runtime would refuse this script image");
    }
    return std::move(input_);
  }

 private:
  template <typename Fn>
  void ForEachTable(const toml::node* node, const char* key, Fn fn) {
    if (!node) return;
    const toml::array* array = node->as_array();
    if (!array || !array->is_array_of_tables()) {
      throw InputError(Located(file_, node, key, std::string("expected [[") + key + "]] tables"));
    }
    size_t index = 0;
    for (const toml::node& element : *array) {
      Fields f(file_, *element.as_table(),
               "[[" + std::string(key) + "]] " + std::to_string(index++));
      fn(f);
      f.RejectUnknown();
    }
  }

  uint32_t Bits(Fields& f, const char* key, const NamedBit* names, size_t count,
                uint32_t fallback) {
    const toml::node* node = f.Get(key);
    if (!node) return fallback;
    if (node->is_integer()) {
      int64_t value = node->as_integer()->get();
      if (value < 0 || value > 0xFFFFFFFFll) f.Fail(node, f.Field(key), "flags out of range");
      return static_cast<uint32_t>(value);
    }
    if (!node->is_array())
      f.Fail(node, f.Field(key), "expected an array of flag names or an integer");
    uint32_t bits = 0;
    for (const toml::node& element : *node->as_array()) {
      const toml::value<std::string>* name = element.as_string();
      bool found = false;
      for (size_t i = 0; name && i < count; ++i) {
        if (name->get() == names[i].name) {
          bits |= names[i].bit;
          found = true;
        }
      }
      if (!found) {
        std::string known;
        for (size_t i = 0; i < count; ++i) known += std::string(i ? ", " : "") + names[i].name;
        f.Fail(&element, f.Field(key), "unknown flag; known flags: " + known);
      }
    }
    return bits;
  }

  uint32_t Color(Fields& f, const char* key, uint32_t fallback) {
    return static_cast<uint32_t>(f.Integer(key, fallback, -1, 0xFFFFFFFFll));
  }

  int32_t Text(const toml::node& node, const std::string& field, bool raw = false) {
    if (const auto* text = node.as_string()) {
      try {
        if (raw) return script_.AddRawString(text->get());
        int highest = -1;
        const int32_t ref = script_.AddString(Ansi(node, field, text->get()), &highest);
        NoteLanguageUse(node, field, highest);
        WarnOnAmounts(node, field, text->get());
        return ref;
      } catch (const StringSyntaxError& error) {
        throw InputError(Located(file_, &node, field, error.what()));
      } catch (const std::invalid_argument& error) {
        throw InputError(Located(file_, &node, field, error.what()));
      }
    }
    if (const auto* table = node.as_table()) {
      Fields f(file_, *table, field);
      if (f.Has("lang")) {
        int64_t n = f.Integer("lang", 0, 0, kMaxLanguageStringNumber);
        f.RejectUnknown();
        NoteLanguageUse(node, field, static_cast<int>(n));
        return static_cast<int32_t>(-n - 1);
      }
    }
    throw InputError(Located(file_, &node, field, "expected a text or { lang = n }"));
  }

  void NoteLanguageUse(const toml::node& node, const std::string& field, int highest) {
    if (highest >= 0) languageUses_.push_back({&node, field, highest});
  }

  // Every language string a text names must exist in the tables.
  void CheckLanguageUses() const {
    const size_t count =
        script_.LanguageCount() ? languageStrings_ : DefaultLanguageStrings().size();
    for (const LanguageUse& use : languageUses_) {
      if (static_cast<size_t>(use.highest) >= count) {
        const std::string problem = "names language string " + std::to_string(use.highest) +
                                    ", but the language tables hold " + std::to_string(count);
        if (use.line > 0) {
          throw InputError(file_ + ":" + std::to_string(use.line) + ": " + use.field + ": " +
                           problem);
        }
        throw InputError(Located(file_, use.node, use.field, problem));
      }
    }
  }

  // The installer's code page for every text outside the language tables:
  // [installer] code_page, else that of the last language table (the one
  // the runtime falls back on), else 1252.
  void ChooseCodePage(const toml::node* installer) {
    codePage_ = 1252;
    if (!dialogOffsets_.empty()) codePage_ = lastLanguageCodePage_;
    const toml::table* table = installer ? installer->as_table() : nullptr;
    const toml::node* node = table ? table->get("code_page") : nullptr;
    if (!node) return;
    if (!node->is_integer() || !IsKnownCodePage(static_cast<int>(node->as_integer()->get())))
      throw InputError(
          Located(file_, node, "installer.code_page", "not a code page the builder knows"));
    codePage_ = static_cast<int>(node->as_integer()->get());
  }

  // `text` (UTF-8) in the installer's code page.
  std::string Ansi(const toml::node& node, const std::string& field, const std::string& text) {
    try {
      return FromUtf8(text, codePage_);
    } catch (const CodePageError& error) {
      throw InputError(Located(file_, &node, field, error.WithColumn()));
    }
  }

  // The code text in the installer's code page, line by line, so that a
  // character it cannot hold is reported with its line.
  std::string AnsiCode(const std::string& text, size_t firstLine) {
    std::string out;
    size_t start = 0, line = 0;
    while (start <= text.size()) {
      const size_t end = std::min(text.find('\n', start), text.size());
      try {
        out += FromUtf8(text.substr(start, end - start), codePage_);
      } catch (const CodePageError& error) {
        throw InputError(file_ + ":" + std::to_string(firstLine + line) +
                         ": code: " + error.WithColumn());
      }
      if (end < text.size()) out += '\n';
      start = end + 1;
      ++line;
    }
    return out;
  }

  // "$5.00" and "$1,000" in a text are variables 5 and 1 followed by more
  // text: most likely an amount of money meant literally ($$5.00).
  void WarnOnAmounts(const toml::node& node, const std::string& field, const std::string& text) {
    for (size_t i = 0; i + 3 < text.size(); ++i) {
      if (text[i] != '$' || (i > 0 && text[i - 1] == '$') || !IsDigit(text[i + 1])) continue;
      size_t end = i + 1;
      while (end < text.size() && IsDigit(text[end])) ++end;
      if (end + 1 < text.size() && (text[end] == '.' || text[end] == ',') &&
          IsDigit(text[end + 1])) {
        input_.warnings.push_back(
            Located(file_, &node, field,
                    "\"" + text.substr(i, end + 2 - i) + "\" reads variable " +
                        text.substr(i + 1, end - i - 1) + "; write $$ for a dollar sign"));
        return;
      }
    }
  }

  int32_t TextField(Fields& f, const char* key, bool raw = false) {
    const toml::node* node = f.Get(key);
    return node ? Text(*node, f.Field(key), raw) : 0;
  }

  void CodeField(Fields& f, const char* key, Deferred::Kind kind, size_t index, int slot,
                 bool countToReturn = false) {
    const toml::node* node = f.Get(key);
    if (node) deferred_.push_back({kind, node, f.Field(key), index, slot, countToReturn});
  }

  int32_t ResolveCode(const Deferred& ref) {
    if (ref.node->is_integer()) {
      int64_t value = ref.node->as_integer()->get();
      if (value < -1 || value >= script_.CodeSize()) {
        throw InputError(Located(file_, ref.node, ref.field,
                                 "code index " + std::to_string(value) + " is outside the " +
                                     std::to_string(script_.CodeSize()) + " instructions"));
      }
      return static_cast<int32_t>(value);
    }
    if (!ref.node->is_string()) {
      throw InputError(
          Located(file_, ref.node, ref.field, "expected a label name or a code index"));
    }
    const std::string& name = ref.node->as_string()->get();
    auto found = labels_.ids.find(name);
    if (found == labels_.ids.end() || labels_.bound.count(name) == 0) {
      throw InputError(
          Located(file_, ref.node, ref.field, "no instruction has the label \"" + name + "\""));
    }
    return script_.LabelIndex(found->second);
  }

  void ResolveCodeRefs() {
    for (const Deferred& target : targets_) {
      const std::string& name = target.node->as_string()->get();
      if (labels_.bound.count(name) == 0) {
        throw InputError(Located(file_, target.node, target.field,
                                 "no instruction has the label \"" + name + "\""));
      }
    }
    for (const Deferred& ref : deferred_) {
      const int32_t index = ResolveCode(ref);
      switch (ref.kind) {
        case Deferred::kCallback:
          script_.Header().callbacks[ref.slot] = index;
          break;
        case Deferred::kPage: {
          PageRecord& page = script_.Page(ref.index);
          (ref.slot == 0 ? page.preCode : ref.slot == 1 ? page.showCode : page.leaveCode) = index;
          break;
        }
        case Deferred::kSection: {
          SectionSpec& section = script_.Section(ref.index);
          section.codeStart = index;
          if (ref.countToReturn) {
            int32_t end = index;
            while (end >= 0 && end < script_.CodeSize() && script_.OpcodeAt(end) != OP_RETURN)
              ++end;
            section.instructionCount = index < 0 ? 0 : end - index;
            if (index >= 0 && end == script_.CodeSize())
              input_.warnings.push_back(Located(file_, ref.node, ref.field,
                                                "the section's code reaches the end of the code "
                                                "without a return"));
          }
          break;
        }
        case Deferred::kParam:
          script_.SetParam(static_cast<int32_t>(ref.index), ref.slot, Arg(index));
          break;
      }
    }
  }

  void ReadRecord(Fields& f) {
    const toml::node* file = f.Get("file");
    const toml::node* text = f.Get("text");
    const toml::node* uninstaller = f.Get("uninstaller");
    std::string name = f.String("name", "");
    if ((file != nullptr) + (text != nullptr) + (uninstaller != nullptr) != 1)
      f.FailTable("give exactly one of file, text or uninstaller");
    std::vector<uint8_t> bytes;
    if (file) {
      bytes = ReadNamedFile(f, file, "file");
    } else if (text) {
      if (!text->is_string()) f.Fail(text, f.Field("text"), "expected a string");
      const std::string& value = text->as_string()->get();
      bytes.assign(value.begin(), value.end());
    } else {
      // Two records the uninstaller writer reads one after the other: the
      // (empty) patch list, which the name refers to, then the block.
      bytes = PatchRecord({});
      AddRecord(f, name, std::move(bytes));
      AddRecord(f, "", UninstallerBlock(f, uninstaller));
      return;
    }
    AddRecord(f, name, std::move(bytes));
  }

  // A path in the description: relative ones start from its directory.
  std::string Resolve(const std::string& path) const {
    return path.empty() || path[0] != '/' ? dir_ + "/" + path : path;
  }

  std::vector<uint8_t> ReadNamedFile(Fields& f, const toml::node* node, const char* field) {
    if (!node->is_string()) f.Fail(node, f.Field(field), "expected a path");
    try {
      return ReadFileBytes(Resolve(node->as_string()->get()));
    } catch (const IoError& error) {
      throw InputError(Located(file_, node, f.Field(field), error.what()));
    }
  }

  // The uninstaller's description read as a project of its own, flagged as
  // an uninstaller, and written as the record that follows the patch list.
  std::vector<uint8_t> UninstallerBlock(Fields& f, const toml::node* node) {
    const std::string field = f.Field("uninstaller");
    if (!node->is_string()) f.Fail(node, field, "expected the path of a description");
    if (nested_) f.Fail(node, field, "an uninstaller cannot carry an uninstaller of its own");
    if (stub_ == nullptr) {
      f.Fail(node, field,
             "an uninstaller record is made for the installer's stub; build an installer "
             "(kiln build), not a bare data block");
    }
    DataBlockInput block = ProjectReader(Resolve(node->as_string()->get()), stub_, true).Read();
    block.flags |= DBF_UNINSTALLER;
    return UninstallerRecord(*stub_, {}, block);
  }

  void AddRecord(Fields& f, const std::string& name, std::vector<uint8_t> bytes) {
    if (bytes.size() >= kMaxRecordLength) f.FailTable("record is 2 GiB or larger");
    if (!name.empty()) {
      if (!recordNames_.emplace(name, input_.records.size()).second) {
        f.Fail(f.table().get("name"), f.Field("name"), "record name \"" + name + "\" used twice");
      }
    }
    input_.records.push_back(std::move(bytes));
  }

  void ReadLanguage(Fields& f) {
    LanguageSpec spec;
    spec.languageId = static_cast<uint16_t>(f.Integer("id", kDefaultLanguageId, 0, 0xFFFF));
    spec.dialogOffset = static_cast<int32_t>(f.Integer("dialog_offset", 0, INT32_MIN, INT32_MAX));
    spec.rightToLeft = f.Bool("right_to_left", false) ? 1 : 0;
    const int codePage =
        static_cast<int>(f.Integer("code_page", DefaultCodePage(spec.languageId), 0, 65535));
    if (f.table().get("code_page") && !IsKnownCodePage(codePage))
      f.Fail(f.table().get("code_page"), f.Field("code_page"),
             "code page " + std::to_string(codePage) + " is not one the builder knows");
    std::vector<const toml::node*> nodes;
    if (const toml::array* strings = f.Array("strings")) {
      for (const toml::node& element : *strings) {
        if (!element.is_string()) f.Fail(&element, f.Field("strings"), "expected a string");
        const std::string field = f.Field("strings") + "[" + std::to_string(nodes.size()) + "]";
        try {
          spec.strings.push_back(FromUtf8(element.as_string()->get(), codePage));
        } catch (const CodePageError& error) {
          const std::string why = codePage == 0
                                      ? "holds text outside ASCII, and language " +
                                            std::to_string(spec.languageId) +
                                            " has no code page the builder knows: give code_page"
                                      : error.what();
          f.Fail(&element, field, "column " + std::to_string(error.column()) + ": " + why);
        }
        nodes.push_back(&element);
      }
    }
    // Missing strings take the built-in English texts, so every table has
    // at least the strings the runtime itself shows.
    const auto& defaults = DefaultLanguageStrings();
    for (size_t i = spec.strings.size(); i < defaults.size(); ++i)
      spec.strings.push_back(defaults[i]);
    for (size_t i = 0; i < nodes.size(); ++i) {
      try {
        const std::string field = f.Field("strings") + "[" + std::to_string(i) + "]";
        NoteLanguageUse(*nodes[i], field, EncodeText(spec.strings[i]).highestLanguageString);
        WarnOnAmounts(*nodes[i], field, spec.strings[i]);
      } catch (const StringSyntaxError& error) {
        throw InputError(Located(file_, nodes[i],
                                 f.Field("strings") + "[" + std::to_string(i) + "]", error.what()));
      }
    }
    if (script_.LanguageCount() > 0 && spec.strings.size() != languageStrings_) {
      f.Fail(f.table().get("strings"), f.Field("strings"),
             "has " + std::to_string(spec.strings.size()) +
                 " strings (after the built-in ones fill"
                 " the gaps), the first language has " +
                 std::to_string(languageStrings_) + ": every language needs the same number");
    }
    languageStrings_ = spec.strings.size();
    dialogOffsets_.push_back(spec.dialogOffset);
    lastLanguageCodePage_ = codePage ? codePage : 1252;
    script_.AddLanguage(spec);
  }

  Arg Param(const toml::node& node, const std::string& field) {
    if (node.is_integer()) {
      int64_t value = node.as_integer()->get();
      if (value < INT32_MIN || value > 0xFFFFFFFFll) {
        throw InputError(Located(file_, &node, field, "value does not fit 32 bits"));
      }
      return Arg(static_cast<int32_t>(static_cast<uint32_t>(value)));
    }
    if (node.is_string()) return Arg(Text(node, field));
    const toml::table* table = node.as_table();
    if (!table || table->size() != 1) {
      throw InputError(Located(file_, &node, field,
                               "expected an integer, a text, or one of { text, raw, lang, var, "
                               "target, index, record }"));
    }
    Fields f(file_, *table, field);
    if (f.Has("text")) return Arg(TextField(f, "text"));
    if (f.Has("raw")) return Arg(TextField(f, "raw", true));
    if (f.Has("lang")) return Arg(Text(node, field));
    if (const toml::node* var = f.Get("var")) {
      if (var->is_integer())
        return Arg(static_cast<int32_t>(f.Integer("var", 0, 0, VAR_COUNT - 1)));
      int index = var->is_string() ? NamedVariableIndex(var->as_string()->get()) : -1;
      if (index < 0)
        f.Fail(var, field + ".var", "expected 0..39 or a variable name such as INSTDIR");
      return Arg(index);
    }
    if (const toml::node* target = f.Get("target")) {
      if (!target->is_string()) f.Fail(target, field + ".target", "expected a label name");
      targets_.push_back({Deferred::kParam, target, field + ".target", 0, 0});
      return Arg::Target(labels_.Id(target->as_string()->get(), script_));
    }
    if (const toml::node* index = f.Get("index")) {
      // Resolved once every label is bound; the instruction is patched then.
      if (!index->is_string()) f.Fail(index, field + ".index", "expected a label name");
      return Arg(0);
    }
    if (const toml::node* record = f.Get("record")) {
      size_t which = 0;
      if (record->is_integer()) {
        which = static_cast<size_t>(f.Integer("record", 0, 0, INT32_MAX));
      } else if (record->is_string()) {
        auto found = recordNames_.find(record->as_string()->get());
        if (found == recordNames_.end())
          f.Fail(record, field + ".record", "no record has this name");
        which = found->second;
      } else {
        f.Fail(record, field + ".record", "expected a record name or number");
      }
      if (which >= input_.records.size()) {
        f.Fail(record, field + ".record",
               "there are only " + std::to_string(input_.records.size()) + " records");
      }
      return Arg(static_cast<int32_t>(RecordPosition(input_.records, which)));
    }
    f.RejectUnknown();
    throw InputError(Located(file_, &node, field, "unknown parameter form"));
  }

  // The line of the file on which line 1 of the code text stands: a
  // multi-line string that opens with a line break starts on the next line.
  size_t CodeFirstLine(const toml::node& code) const {
    const size_t line = code.source().begin.line;
    const size_t column = code.source().begin.column;
    std::string_view text(text_);
    for (size_t n = 1; n < line; ++n) {
      const size_t end = text.find('\n');
      if (end == std::string_view::npos) return line;
      text.remove_prefix(end + 1);
    }
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (column < 1 || column - 1 + 3 > text.size()) return line;
    const std::string_view quotes = text.substr(column - 1, 3);
    const bool multiLine = quotes == "\"\"\"" || quotes == "'''";
    return multiLine && text.size() == column - 1 + 3 ? line + 1 : line;
  }

  // The description's code and, after it, the code its [[files]] tables
  // give; either may be missing.
  void ReadCode(const toml::node* codeNode) {
    static const toml::value<std::string> kNoCode{std::string()};
    const toml::node& code = codeNode ? *codeNode : kNoCode;
    if (!code.is_string()) {
      throw InputError(
          Located(file_, &code, "code", "expected the code as a string (''' ... ''')"));
    }
    AssemblyOptions options;
    options.labels = &labels_;
    for (const auto& [name, index] : recordNames_) {
      options.records[name] = static_cast<int32_t>(RecordPosition(input_.records, index));
      options.recordSizes[name] = static_cast<int32_t>(input_.records[index].size());
    }
    const size_t first = CodeFirstLine(code);
    try {
      Assembly assembly =
          Assemble(AnsiCode(code.as_string()->get(), first) + installCode_.Text(sectionCode_),
                   script_, options);
      for (const LanguageOperand& use : assembly.languageUses) {
        languageUses_.push_back({&code, "code: column " + std::to_string(use.column), use.number,
                                 first + use.line - 1});
      }
    } catch (const AssemblyError& error) {
      throw InputError(file_ + ":" + std::to_string(first + error.line() - 1) + ": code: column " +
                       std::to_string(error.column()) + ": " + error.detail());
    }
  }

  void ReadInstruction(Fields& f) {
    if (const toml::node* label = f.Get("label")) {
      if (!label->is_string()) f.Fail(label, f.Field("label"), "expected a label name");
      const std::string& name = label->as_string()->get();
      if (!labels_.Define(name, script_))
        f.Fail(label, f.Field("label"), "label \"" + name + "\" defined twice");
    }
    const toml::node* op = f.Get("op");
    int32_t opcode = -1;
    if (op && op->is_string()) {
      // Only the full name as opcodes.def spells it, unlike assembly text.
      const std::string& name = op->as_string()->get();
      const OperationInfo* operation = FindOperation(name);
      if (operation && name == operation->name) opcode = operation->number;
    } else if (op && op->is_integer()) {
      opcode = static_cast<int32_t>(f.Integer("op", 0, 1, kOpcodeCount));
    }
    if (opcode < 0) f.Fail(op, f.Field("op"), "expected an operation name such as OP_EXTRACT_FILE");
    std::vector<Arg> args;
    std::vector<std::pair<int, const toml::node*>> indexParams;
    if (const toml::array* params = f.Array("params")) {
      if (params->size() > 6)
        f.Fail(f.table().get("params"), f.Field("params"), "at most six parameters");
      for (size_t i = 0; i < params->size(); ++i) {
        const toml::node& node = *params->get(i);
        std::string field = f.Field("params") + "[" + std::to_string(i) + "]";
        args.push_back(Param(node, field));
        if (const toml::table* table = node.as_table(); table && table->contains("index")) {
          indexParams.emplace_back(static_cast<int>(i), table->get("index"));
        }
      }
    }
    const int32_t at = script_.Emit(opcode, args);
    for (const auto& [i, node] : indexParams) {
      deferred_.push_back({Deferred::kParam, node,
                           f.Field("params") + "[" + std::to_string(i) + "]",
                           static_cast<size_t>(at), i});
    }
  }

  void ReadInstaller(Fields& f) {
    f.Get("code_page");  // read before the code, by ChooseCodePage
    uint32_t flags = 0;
    if (f.Bool("uninstaller", false)) flags |= DBF_UNINSTALLER;
    if (f.Bool("silent", false)) flags |= DBF_SILENT;
    if (f.Bool("no_crc", false)) flags |= DBF_NO_CRC;
    if (f.Bool("force_crc", false)) flags |= DBF_FORCE_CRC;
    input_.flags = flags;
    input_.dictionarySize =
        static_cast<uint32_t>(f.Integer("dictionary_size", 1 << 20, 4096, 1536ll << 20));

    ScriptHeader& h = script_.Header();
    h.flags = Bits(f, "flags", kHeaderFlags, std::size(kHeaderFlags), 0);
    h.defaultInstallDir = TextField(f, "default_install_dir");
    h.installDirSuffix = TextField(f, "install_dir_suffix");
    h.uninstallerCopyName = TextField(f, "uninstaller_copy_name");
    h.uninstallerCopyCommand = TextField(f, "uninstaller_copy_command");
    h.renameFilePath = TextField(f, "rename_file_path");
    h.licenseBackColor =
        static_cast<int32_t>(f.Integer("license_back_color", -5, INT32_MIN, INT32_MAX));

    if (const toml::table* reg = f.Table("install_dir_registry")) {
      Fields r(f.file(), *reg, f.Field("install_dir_registry"));
      const toml::node* root = r.Get("root");
      if (!root) r.FailTable("root is required");
      if (root->is_integer()) {
        h.installDirRegRoot = static_cast<uint32_t>(r.Integer("root", 0, 0, 0xFFFFFFFFll));
      } else {
        bool found = false;
        for (const NamedBit& named : kRegistryRoots) {
          if (root->is_string() && root->as_string()->get() == named.name) {
            h.installDirRegRoot = named.bit;
            found = true;
          }
        }
        if (!found) r.Fail(root, r.Field("root"), "expected HKCR, HKCU, HKLM, HKU or a number");
      }
      if (!r.Has("key")) r.FailTable("key is required");
      h.installDirRegKey = static_cast<uint32_t>(TextField(r, "key", true));
      h.installDirRegValue = static_cast<uint32_t>(TextField(r, "value", true));
      r.RejectUnknown();
    }

    if (const toml::table* bg = f.Table("background")) {
      Fields b(f.file(), *bg, f.Field("background"));
      h.backgroundTopColor = Color(b, "top", 0xFFFFFFFFu);
      h.backgroundBottomColor = Color(b, "bottom", 0);
      h.backgroundTextColor = Color(b, "text", 0xFFFFFFFFu);
      if (const toml::array* font = b.Array("font")) {
        if (font->size() > kLogFontSize)
          b.Fail(b.table().get("font"), b.Field("font"), "at most 60 bytes");
        for (size_t i = 0; i < font->size(); ++i) {
          const toml::node& byte = *font->get(i);
          if (!byte.is_integer() || byte.as_integer()->get() < 0 ||
              byte.as_integer()->get() > 255) {
            b.Fail(&byte, b.Field("font"), "expected bytes 0..255");
          }
          script_.BackgroundFont()[i] = static_cast<uint8_t>(byte.as_integer()->get());
        }
      }
      b.RejectUnknown();
    }
    if (const toml::table* list = f.Table("list_colors")) {
      Fields l(f.file(), *list, f.Field("list_colors"));
      h.listBackColor = static_cast<int32_t>(Color(l, "back", 0xFFFFFFFFu));
      h.listTextColor = static_cast<int32_t>(Color(l, "text", 0xFFFFFFFFu));
      l.RejectUnknown();
    }
    if (const toml::array* types = f.Array("install_types")) {
      if (types->size() > kCustomInstallType) {
        f.Fail(f.table().get("install_types"), f.Field("install_types"),
               "at most 32 install types");
      }
      for (size_t t = 0; t < types->size(); ++t) {
        h.installTypeNames[t] =
            Text(*types->get(t), f.Field("install_types") + "[" + std::to_string(t) + "]");
      }
    }
    h.installTypeNames[kCustomInstallType] = TextField(f, "custom_install_type");

    if (const toml::table* callbacks = f.Table("callbacks")) {
      Fields c(f.file(), *callbacks, f.Field("callbacks"));
      for (int slot = 0; slot < CB_COUNT; ++slot) {
        CodeField(c, CallbackName(slot), Deferred::kCallback, 0, slot);
      }
      c.RejectUnknown();
    }
  }

  // The parameters a page without `params` gets: the directory page edits
  // the installation folder; the components page's texts, for a script
  // with install types (0, 1) and without (2, 3).
  void DefaultParams(PageRecord& page) {
    if (page.kind == PAGE_COMPONENTS) {
      page.params[0] = script_.AddString("Select the type of install:");
      page.params[1] = script_.AddString("Or, select the optional components:");
      page.params[2] = script_.AddString("");
      page.params[3] = script_.AddString("Select the components to install:");
    }
    if (page.kind == PAGE_DIRECTORY) {
      page.params[0] = script_.AddString("Destination Folder");
      page.params[1] = script_.AddString("Browse...");
      page.params[2] = script_.AddString("Choose the folder to install in:");
      page.params[3] = VAR_INSTALL_DIR;
    }
  }

  // A licence page's accept = "checkbox" or "radio": the built-in template
  // with that accept control, which Next waits for; 0 without one.
  int32_t AcceptTemplate(Fields& f, const PageKindName& kind) {
    const toml::node* accept = f.Get("accept");
    if (!accept) {
      for (const char* key : {"accept_text", "decline_text"})
        if (f.Has(key)) f.Fail(f.Get(key), f.Field(key), "only pages with accept have one");
      return 0;
    }
    if (kind.kind != PAGE_LICENSE) f.Fail(accept, f.Field("accept"), "only license pages have one");
    const std::string variant = accept->is_string() ? accept->as_string()->get() : "";
    if (variant == "checkbox") return kLicenceCheckBoxDialog;
    if (variant == "radio") return kLicenceRadioDialog;
    f.Fail(accept, f.Field("accept"), "expected checkbox or radio");
  }

  void ReadPage(Fields& f) {
    pageTables_.push_back(&f.table());
    const toml::node* kindNode = f.Get("kind");
    const PageKindName* kind = nullptr;
    for (const PageKindName& entry : kPageKinds) {
      if (kindNode && kindNode->is_string() && kindNode->as_string()->get() == entry.name)
        kind = &entry;
    }
    if (!kind) {
      f.Fail(kindNode, f.Field("kind"),
             "expected license, components, directory, instfiles, confirm or custom");
    }
    if (kind->dialogId == 0 && !f.Has("dialog_id")) {
      f.Fail(
          kindNode, f.Field("dialog_id"),
          std::string("a ") + kind->name + " page needs a dialog_id: its template is not built in");
    }
    const int32_t acceptDialog = AcceptTemplate(f, *kind);
    PageRecord page = ScriptBuilder::DefaultPage(
        kind->kind,
        static_cast<int32_t>(f.Integer("dialog_id", acceptDialog ? acceptDialog : kind->dialogId,
                                       INT32_MIN, INT32_MAX)));
    page.flags = Bits(f, "flags", kPageFlags, std::size(kPageFlags), page.flags);
    page.caption = TextField(f, "caption");
    // The frame's buttons say what they do unless the page says otherwise.
    page.backText = f.Has("back_text") ? TextField(f, "back_text") : script_.AddString("< Back");
    page.nextText = f.Has("next_text") ? TextField(f, "next_text") : script_.AddString("Next >");
    page.clickText = TextField(f, "click_text");
    page.cancelText =
        f.Has("cancel_text") ? TextField(f, "cancel_text") : script_.AddString("Cancel");
    page.pageText = TextField(f, "page_text");
    if (const toml::array* params = f.Array("params")) {
      if (params->size() > 4)
        f.Fail(f.table().get("params"), f.Field("params"), "at most four parameters");
      for (size_t i = 0; i < params->size(); ++i) {
        Arg arg = Param(*params->get(i), f.Field("params") + "[" + std::to_string(i) + "]");
        if (arg.label() >= 0)
          f.Fail(params->get(i), f.Field("params"), "page parameters take no jump targets");
        page.params[i] = arg.value();
      }
    }
    if (!f.Has("params")) DefaultParams(page);
    if (acceptDialog) {
      if (f.Has("params"))
        f.Fail(f.Get("params"), f.Field("params"), "give either params or accept, not both");
      page.flags |= PF_ACCEPT_CONTROL;
      page.params[1] = f.Has("accept_text")
                           ? TextField(f, "accept_text")
                           : script_.AddString("I accept the terms of the licence agreement");
      page.params[2] =
          f.Has("decline_text")
              ? TextField(f, "decline_text")
              : script_.AddString("I do not accept the terms of the licence agreement");
    }
    if (const toml::node* license = f.Get("license_file")) {
      if (kind->kind != PAGE_LICENSE)
        f.Fail(license, f.Field("license_file"), "only license pages have one");
      const std::vector<uint8_t> bytes = ReadNamedFile(f, license, "license_file");
      const std::string text(bytes.begin(), bytes.end());
      // The first byte is the rich-edit stream format: 2 RTF, 1 plain text.
      const char format = text.compare(0, 5, "{\\rtf") == 0 ? 2 : 1;
      if (text.find('\0') != std::string::npos) {
        f.Fail(license, f.Field("license_file"), "the licence text cannot hold a zero byte");
      }
      page.params[0] = script_.AddRawString(std::string(1, format) + text);
    }
    const size_t index = script_.AddPage(page);
    CodeField(f, "pre", Deferred::kPage, index, 0);
    CodeField(f, "show", Deferred::kPage, index, 1);
    CodeField(f, "leave", Deferred::kPage, index, 2);
  }

  // write_reg stores its data by kind (1 text, 4 number, 3 record) under
  // the registry type it is given; a type the kind does not produce gives
  // a value whose bytes do not say what its type claims.
  void WarnOnRegistryTypes() {
    for (int32_t i = 0; i < script_.CodeSize(); ++i) {
      if (script_.OpcodeAt(i) != OP_WRITE_REG) continue;
      const int32_t kind = script_.ParamAt(i, 4);
      const int32_t type = script_.ParamAt(i, 5);
      const bool agree = (kind == 1 && (type == 1 || type == 2)) || (kind == 4 && type == 4) ||
                         (kind == 3 && type == 3);
      if (!agree)
        input_.warnings.push_back(file_ + ": code instruction " + std::to_string(i) +
                                  ": write_reg of kind " + std::to_string(kind) +
                                  " stores registry type " + std::to_string(type) +
                                  ", which that kind of data does not match");
    }
  }

  // Every page with a dialog has its template in the stub, under each
  // language's dialog offset: a missing one would leave the page empty.
  void CheckPageTemplates() {
    // A stub that is no executable at all (a test's stand-in) has no
    // templates to check against.
    if (stub_ == nullptr || pageTables_.empty() || stub_->size() < 2 || (*stub_)[0] != 'M' ||
        (*stub_)[1] != 'Z')
      return;
    std::set<uint16_t> dialogs;
    try {
      dialogs = DialogIds(*stub_);
    } catch (const PeFormatError& error) {
      throw InputError(file_ + ": the stub's dialog templates cannot be read: " + error.what());
    }
    const std::vector<int32_t> offsets =
        dialogOffsets_.empty() ? std::vector<int32_t>{0} : dialogOffsets_;
    for (size_t i = 0; i < pageTables_.size(); ++i) {
      const PageRecord& page = script_.Page(i);
      if (page.dialogId <= 0 || page.kind == PAGE_CUSTOM) continue;
      for (int32_t offset : offsets) {
        const uint16_t id = static_cast<uint16_t>(page.dialogId + offset);
        if (dialogs.count(id)) continue;
        std::string have;
        for (uint16_t d : dialogs) have += (have.empty() ? "" : ", ") + std::to_string(d);
        const toml::node* at = pageTables_[i]->get("dialog_id");
        throw InputError(
            Located(file_, at ? at : pageTables_[i], "[[page]] " + std::to_string(i) + ".dialog_id",
                    "the stub has no dialog template " + std::to_string(id) +
                        (offset ? " (dialog " + std::to_string(page.dialogId) +
                                      " + language offset " + std::to_string(offset) + ")"
                                : "") +
                        "; it has " + have));
      }
    }
  }

  // Every group a section opens is closed by a later one, and no section
  // closes a group that is not open.
  void CheckSectionGroups() {
    std::vector<size_t> open;
    for (size_t i = 0; i < sectionTables_.size(); ++i) {
      const uint32_t flags = script_.Section(i).flags;
      const std::string field = "[[section]] " + std::to_string(i);
      if (flags & SF_GROUP_START) open.push_back(i);
      if (flags & SF_GROUP_END) {
        if (open.empty())
          throw InputError(Located(file_, sectionTables_[i], field,
                                   "group_end closes a group that is not open"));
        open.pop_back();
      }
    }
    if (!open.empty()) {
      throw InputError(Located(file_, sectionTables_[open.back()],
                               "[[section]] " + std::to_string(open.back()),
                               "group_start opens a group that no group_end closes"));
    }
  }

  // The sections' names and code labels, which [[files]] tables name
  // before the sections themselves are read.
  void NoteSectionNames(const toml::node* sections) {
    if (!sections || !sections->is_array()) return;
    for (const toml::node& node : *sections->as_array()) {
      const toml::table* table = node.as_table();
      const toml::node* name = table ? table->get("name") : nullptr;
      if (!name || !name->is_string()) continue;
      sectionNames_.push_back(name->as_string()->get());
      if (const toml::node* code = table->get("code")) {
        if (code->is_string())
          sectionCode_[sectionNames_.back()] = code->as_string()->get();
        else if (code->is_integer() && code->as_integer()->get() >= 0)
          sectionCode_[sectionNames_.back()] = std::to_string(code->as_integer()->get() + 1);
      }
    }
  }

  // The named section a [[files]], [[shortcut]], [[registry]] or [[run]]
  // table belongs to: its `section`, or the only named one.
  std::string SectionFor(Fields& f) {
    std::string section = f.String("section", "");
    if (section.empty()) {
      if (sectionNames_.size() != 1)
        f.FailTable("name the section this belongs to: the description has " +
                    std::to_string(sectionNames_.size()) + " named sections");
      return sectionNames_.front();
    }
    if (std::find(sectionNames_.begin(), sectionNames_.end(), section) == sectionNames_.end())
      f.Fail(f.Get("section"), f.Field("section"), "no [[section]] is named \"" + section + "\"");
    return section;
  }

  void ReadFiles(Fields& f) {
    const toml::node* source = f.Get("source");
    if (!source || !source->is_string())
      f.Fail(source ? source : &f.table(), f.Field("source"),
             "expected the file, folder or pattern to install");
    std::string destination = f.String("destination", "$INSTDIR");
    if (const toml::node* node = f.table().get("destination"))
      destination = Ansi(*node, f.Field("destination"), destination);
    try {
      EncodeText(destination);
    } catch (const StringSyntaxError& error) {
      f.Fail(f.Get("destination"), f.Field("destination"), error.what());
    }
    const std::string section = SectionFor(f);
    const int32_t mode = OverwriteMode(f.String("overwrite", "always"));
    if (mode < 0)
      f.Fail(f.Get("overwrite"), f.Field("overwrite"),
             "expected always, never, try, newer or different");
    try {
      installCode_.Add(ExpandFileSource(dir_, source->as_string()->get()), destination, mode,
                       section, codePage_, input_.records, recordNames_);
    } catch (const FileSourceError& error) {
      f.Fail(source, f.Field("source"), error.what());
    }
  }

  void ReadSection(Fields& f) {
    sectionTables_.push_back(&f.table());
    SectionSpec spec;
    // The name as written is how the declarative tables name the section;
    // the stored name is in the installer's code page.
    const std::string writtenName = f.String("name", "");
    spec.name = writtenName;
    if (const toml::node* name = f.table().get("name"))
      spec.name = Ansi(*name, f.Field("name"), spec.name);
    if (spec.name.size() >= static_cast<size_t>(kTextSize) ||
        spec.name.find('\0') != std::string::npos) {
      f.Fail(f.table().get("name"), f.Field("name"), "at most 8191 bytes and no zero byte");
    }
    if (f.Has("name_lang")) {
      const int64_t n = f.Integer("name_lang", 0, 0, kMaxLanguageStringNumber);
      spec.nameRef = static_cast<int32_t>(-n - 1);
      NoteLanguageUse(*f.table().get("name_lang"), f.Field("name_lang"), static_cast<int>(n));
    }
    spec.flags = Bits(f, "flags", kSectionFlags, std::size(kSectionFlags), 0);
    spec.sizeKb = static_cast<int32_t>(f.Integer("size_kb", 0, 0, INT32_MAX));
    if (const toml::array* types = f.Array("install_types")) {
      for (const toml::node& t : *types) {
        if (!t.is_integer() || t.as_integer()->get() < 0 || t.as_integer()->get() > 31) {
          f.Fail(&t, f.Field("install_types"), "expected install type numbers 0..31");
        }
        spec.installTypes |= 1u << t.as_integer()->get();
      }
    }
    const bool hasCount = f.Has("instruction_count");
    spec.instructionCount = static_cast<int32_t>(f.Integer("instruction_count", 0, 0, INT32_MAX));
    const bool hasFiles = !writtenName.empty() && installCode_.HasSection(writtenName);
    if (hasFiles) {
      spec.sizeKb = static_cast<int32_t>(
          std::min<int64_t>(INT32_MAX, int64_t(spec.sizeKb) + installCode_.SizeKb(writtenName)));
    }
    const size_t index = script_.AddSection(spec);
    if (hasFiles) {
      // The section runs its files' code, which calls the section's own.
      f.Get("code");
      generatedLabels_.emplace_back(installCode_.Label(writtenName));
      deferred_.push_back(
          {Deferred::kSection, &generatedLabels_.back(), f.Field("code"), index, 0, !hasCount});
    } else {
      CodeField(f, "code", Deferred::kSection, index, 0, !hasCount);
    }
  }

  std::string file_;
  std::string dir_;
  std::string text_;  // the description as read
  const std::vector<uint8_t>* stub_;
  bool nested_;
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
};

}  // namespace

DataBlockInput LoadProject(const std::string& path, const std::vector<uint8_t>* stub) {
  return ProjectReader(path, stub, false).Read();
}

}  // namespace kiln::builder
