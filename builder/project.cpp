// An installer description in TOML: [installer] settings, [[language]]
// tables, [[page]]s, [[section]]s, [[record]]s of data, and code as raw
// [[instruction]]s and as assembly text (`code`). builder/README.md
// documents every field.
#include "builder/project_reader.h"

#include <algorithm>

#include "builder/code_page.h"
#include "builder/default_language.h"
#include "builder/install_tables.h"
#include "builder/installer.h"
#include "builder/operations.h"
#include "builder/string_encoding.h"
#include "builder/text_chars.h"
#include "builder/uninstaller.h"
#include "format/opcodes.h"
#include "format/operand_values.h"
#include "script/script_image.h"

namespace kiln::builder {

// Runs the reading passes in a fixed order, since each one leaves state in members that later ones
// use: recordNames_, languageStrings_, codePage_, labels_, deferred_. Failures to open, parse or
// build come out as InputError with the file's name. The result is moved out of input_ at the end,
// so a reader serves for one Read only.
DataBlockInput ProjectReader::Read() {
  try {
    const std::vector<uint8_t> bytes = ReadFileBytes(file_);
    // The text is kept in a member, not only parsed, because CodeFirstLine goes back to it to find
    // the line on which the code string opens.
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
  // The 64-bit registry folders read strings at fixed places at the start
  // of the string block, which must be kept for them before anything else.
  if (MayNameRegistryFolders(text_)) script_.ReserveRegistryFolders();
  // Each top-level key is fetched before RejectUnknown below, so a new kind of table needs its Get
  // in this group. The nodes point into `root`, and the deferred checks keep such pointers, so
  // `root` has to live until the last pass is done.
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
  const toml::node* product = top.Get("product");
  top.RejectUnknown();

  // Records first (instructions name them), then languages (so texts may
  // name their strings), then code (so settings may name labels).
  NoteProductName(product);
  // Runs over all the tables ahead of ReadLanguage, because a name may first appear in a later
  // table and yet needs its number, and its text, in the earlier ones too.
  NoteLanguageNames(languages);
  const LanguageNamesScope names(&languageNames_);
  ForEachTable(records, "record", [this](Fields& f) { ReadRecord(f); });
  // The tables are read in this order, not that of the file. The last one read sets
  // lastLanguageCodePage_, which ChooseCodePage takes as its default.
  const std::vector<size_t> order = FallbackLast(languages, installer);
  ForEachTable(
      languages, "language", [this](Fields& f) { ReadLanguage(f); }, &order);
  // Has to stand between the languages, which supply the default, and the first pass that converts
  // a text with codePage_. Record texts come earlier because they are stored without conversion.
  ChooseCodePage(installer);
  if (!languages && !productName_.empty()) AddProductLanguage();
  NoteSectionNames(sections);
  // This pass and the next three gather assembly lines in installCode_, and no instruction comes
  // of those lines until ReadCode assembles them all together.
  ForEachTable(files, "files", [this](Fields& f) { ReadFiles(f); });
  ForEachTable(shortcuts, "shortcut", [this](Fields& f) {
    const std::string section = SectionFor(f);
    installCode_.AddLines(section, ShortcutLines(f, codePage_, installCode_.removal()));
  });
  ForEachTable(registry, "registry", [this](Fields& f) {
    const std::string section = SectionFor(f);
    installCode_.AddLines(
        section, RegistryLines(f, codePage_, input_.records, recordNames_, installCode_.removal()));
  });
  ForEachTable(runs, "run", [this](Fields& f) {
    const std::string section = SectionFor(f);
    installCode_.AddLines(section, RunLines(f, codePage_));
  });
  if (product) ReadProduct(*product, installer);
  // Raw instructions are emitted before the assembly text, so they get the lower code indices.
  // Both go into the same script_ and share labels_, so either may refer to labels of the other.
  ForEachTable(instructions, "instruction", [this](Fields& f) { ReadInstruction(f); });
  if (code || !installCode_.empty() || product_) ReadCode(code);
  if (installer) {
    if (!installer->is_table())
      throw InputError(Located(file_, installer, "installer", "expected a table"));
    Fields f(file_, *installer->as_table(), "installer");
    ReadInstaller(f);
    f.RejectUnknown();
  }
  if (product_) ApplyProductDefaults();
  ForEachTable(pages, "page", [this](Fields& f) { ReadPage(f); });
  ForEachTable(sections, "section", [this](Fields& f) { ReadSection(f); });
  if (product_) AddProductSection();
  CheckSectionGroups();
  CheckPageTemplates();
  // Waits for the code, pages and sections: by now all labels that will be bound are bound, and
  // CodeSize is final for the range check in ResolveCode.
  ResolveCodeRefs();
  // Needs the final count of language strings as well as the texts from all passes, so it cannot
  // be done as each text is read.
  CheckLanguageUses();
  WarnOnRegistryTypes();
  WarnOnBoxesWithoutSilentAnswers();

  // Build reports its problems with standard exceptions that know nothing of the description, so
  // they are turned into InputError with the file's name in front.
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

// Reads flags given either as an integer, taken as the finished mask without comparing it to the
// known names, or as an array of names whose bits are joined. The fallback serves only when the
// key is absent: an empty array gives 0.
uint32_t ProjectReader::Bits(Fields& f, const char* key, const NamedBit* names, size_t count,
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
    // An element that is not a string leaves `name` null, so the loop does not run and the element
    // is reported as an unknown flag like a misspelt name.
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

uint32_t ProjectReader::Color(Fields& f, const char* key, uint32_t fallback) {
  // -1 is let through as a second way to write 0xFFFFFFFF: the cast turns both into the same 32
  // bits.
  return static_cast<uint32_t>(f.Integer(key, fallback, -1, 0xFFFFFFFFll));
}

// Turns a text into the reference the script stores. A string goes into the string block after
// conversion to the code page; a { lang = n } table adds nothing and becomes a negative number. A
// raw string skips the conversion, the language check and the warning about amounts.
int32_t ProjectReader::Text(const toml::node& node, const std::string& field, bool raw) {
  if (const auto* text = node.as_string()) {
    try {
      if (raw) return script_.AddRawString(text->get());
      // -1 stands for a text that names no language string, and NoteLanguageUse drops it.
      // Otherwise the highest number is enough, for if that one exists the lower ones do too.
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
      // Language strings count down from -1, so string 0 becomes -1 and string 5 becomes -6. The
      // shift by one keeps string 0 apart from 0, which TextField returns for a missing text.
      return static_cast<int32_t>(-n - 1);
    }
  }
  throw InputError(Located(file_, &node, field, "expected a text or { lang = n }"));
}

void ProjectReader::NoteLanguageUse(const toml::node& node, const std::string& field, int highest) {
  // Stores a pointer to the node, not a copy, so the entry can be used only while the parsed
  // document in Read exists.
  if (highest >= 0) languageUses_.push_back({&node, field, highest});
}

// Every language string a text names must exist in the tables.
void ProjectReader::CheckLanguageUses() const {
  // Without a language table the default strings are what a number can refer to. Numbers start at
  // 0, so with a count of 50 the highest valid one is 49, and 50 is refused.
  const size_t count = script_.LanguageCount() ? languageStrings_ : DefaultLanguageStrings().size();
  for (const LanguageUse& use : languageUses_) {
    if (static_cast<size_t>(use.highest) >= count) {
      const std::string problem = "names language string " + std::to_string(use.highest) +
                                  ", but the language tables hold " + std::to_string(count);
      // Uses found in assembly text carry a line of their own, since their node is the whole code
      // string and would point only to its start.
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
void ProjectReader::ChooseCodePage(const toml::node* installer) {
  // The setting is looked up directly in the table because ReadInstaller runs much later, after
  // many texts have been converted. An `installer` that is not a table is passed over here and
  // refused in Read.
  codePage_ = 1252;
  // dialogOffsets_ gets one entry for each table ReadLanguage takes in, so it being non-empty
  // means that lastLanguageCodePage_ has been set.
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
std::string ProjectReader::Ansi(const toml::node& node, const std::string& field,
                                const std::string& text) {
  try {
    return FromUtf8(text, codePage_);
  } catch (const CodePageError& error) {
    throw InputError(Located(file_, &node, field, error.WithColumn()));
  }
}

// The code text in the installer's code page, line by line, so that a
// character it cannot hold is reported with its line.
std::string ProjectReader::AnsiCode(const std::string& text, size_t firstLine) {
  std::string out;
  size_t start = 0, line = 0;
  // The bound is inclusive so that empty text, or the empty rest after a final line break, still
  // makes one harmless pass. For "a\nb" the starts are 0 and 2, and the next, 4, ends the loop.
  // Line breaks are copied one for one, so line numbers the assembler reports still fit the
  // source.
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
void ProjectReader::WarnOnAmounts(const toml::node& node, const std::string& field,
                                  const std::string& text) {
  // The shortest match, such as "$5.0", is four characters long, hence the bound of i + 3. A
  // dollar sign right after another is skipped as part of $$.
  for (size_t i = 0; i + 3 < text.size(); ++i) {
    if (text[i] != '$' || (i > 0 && text[i - 1] == '$') || !IsDigit(text[i + 1])) continue;
    size_t end = i + 1;
    while (end < text.size() && IsDigit(text[end])) ++end;
    // For "$5.00" the digits end at 2, where the point stands with a digit behind it, so the
    // warning quotes "$5.0" and names variable 5. "$5." at the end of a sentence has no digit
    // after the point and passes.
    if (end + 1 < text.size() && (text[end] == '.' || text[end] == ',') && IsDigit(text[end + 1])) {
      input_.warnings.push_back(Located(file_, &node, field,
                                        "\"" + text.substr(i, end + 2 - i) + "\" reads variable " +
                                            text.substr(i + 1, end - i - 1) +
                                            "; write $$ for a dollar sign"));
      // One warning for a text is enough, so the scan stops at the first amount.
      return;
    }
  }
}

int32_t ProjectReader::TextField(Fields& f, const char* key, bool raw) {
  const toml::node* node = f.Get(key);
  // A missing key gives 0 and is no error, so a caller for which the text is required has to test
  // for the key itself.
  return node ? Text(*node, f.Field(key), raw) : 0;
}

// Only queues the reference, because the label may be bound later and the code may still grow.
// What `index` and `slot` mean depends on the kind: ResolveCodeRefs uses the slot alone for
// callbacks, page number and code slot for pages, the section number for sections, and instruction
// and parameter for parameters. A missing key queues nothing, which leaves the field's present
// value.
void ProjectReader::CodeField(Fields& f, const char* key, Deferred::Kind kind, size_t index,
                              int slot, bool countToReturn) {
  const toml::node* node = f.Get(key);
  if (node) deferred_.push_back({kind, node, f.Field(key), index, slot, countToReturn});
}

int32_t ProjectReader::ResolveCode(const Deferred& ref) {
  if (ref.node->is_integer()) {
    int64_t value = ref.node->as_integer()->get();
    // -1 is accepted as a value meaning no code; other numbers must name an existing instruction.
    // With 10 instructions the range is -1 to 9.
    if (value < -1 || value >= script_.CodeSize()) {
      throw InputError(Located(file_, ref.node, ref.field,
                               "code index " + std::to_string(value) + " is outside the " +
                                   std::to_string(script_.CodeSize()) + " instructions"));
    }
    return static_cast<int32_t>(value);
  }
  if (!ref.node->is_string()) {
    throw InputError(Located(file_, ref.node, ref.field, "expected a label name or a code index"));
  }
  const std::string& name = ref.node->as_string()->get();
  auto found = labels_.ids.find(name);
  // A label can have an id without being bound, since a mere mention as a target in Param asks for
  // an id. Both are tested, so a label that is used but never defined is caught here.
  if (found == labels_.ids.end() || labels_.bound.count(name) == 0) {
    throw InputError(
        Located(file_, ref.node, ref.field, "no instruction has the label \"" + name + "\""));
  }
  return script_.LabelIndex(found->second);
}

void ProjectReader::ResolveCodeRefs() {
  // Jump targets need no patching here, only the check that their label was bound, so that an
  // error can name the parameter in question. Param has already made sure that each of these nodes
  // is a string.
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
          // Finds the section's length by walking from its start to the first return, which is not
          // counted: a start of 10 and a return at 14 give 4 instructions. A start of -1 gives 0.
          // Without a return the count runs to the end of the code and a warning is added.
          int32_t end = index;
          while (end >= 0 && end < script_.CodeSize() && script_.OpcodeAt(end) != OP_RETURN) ++end;
          section.instructionCount = index < 0 ? 0 : end - index;
          if (index >= 0 && end == script_.CodeSize())
            input_.warnings.push_back(Located(file_, ref.node, ref.field,
                                              "the section's code reaches the end of the code "
                                              "without a return"));
        }
        break;
      }
      case Deferred::kParam:
        // Overwrites the 0 that Param put in as a placeholder for { index = ... }; `ref.index` is
        // the instruction that Emit reported.
        script_.SetParam(static_cast<int32_t>(ref.index), ref.slot, Arg(index));
        break;
    }
  }
}

void ProjectReader::ReadRecord(Fields& f) {
  const toml::node* file = f.Get("file");
  const toml::node* text = f.Get("text");
  const toml::node* uninstaller = f.Get("uninstaller");
  std::string name = f.String("name", "");
  // Each comparison counts as 0 or 1, so the sum differs from 1 both when none is given and when
  // several are.
  if ((file != nullptr) + (text != nullptr) + (uninstaller != nullptr) != 1)
    f.FailTable("give exactly one of file, text or uninstaller");
  std::vector<uint8_t> bytes;
  if (file) {
    bytes = ReadNamedFile(f, file, "file");
  } else if (text) {
    if (!text->is_string()) f.Fail(text, f.Field("text"), "expected a string");
    const std::string& value = text->as_string()->get();
    // The text goes in as its UTF-8 bytes, without conversion to the installer's code page and
    // without a terminating zero.
    bytes.assign(value.begin(), value.end());
  } else {
    // Two records the uninstaller writer reads one after the other: the
    // (empty) patch list, which the name refers to, then the block.
    bytes = PatchRecord({});
    AddRecord(f, name, std::move(bytes));
    AddRecord(f, "", UninstallerBlock(f, uninstaller, "uninstaller"));
    return;
  }
  AddRecord(f, name, std::move(bytes));
}

// A path in the description: relative ones start from its directory.
std::string ProjectReader::Resolve(const std::string& path) const {
  return path.empty() || path[0] != '/' ? dir_ + "/" + path : path;
}

std::vector<uint8_t> ProjectReader::ReadNamedFile(Fields& f, const toml::node* node,
                                                  const char* field) {
  if (!node->is_string()) f.Fail(node, f.Field(field), "expected a path");
  try {
    return ReadFileBytes(Resolve(node->as_string()->get()));
  } catch (const IoError& error) {
    throw InputError(Located(file_, node, f.Field(field), error.what()));
  }
}

// The uninstaller's description read as a project of its own, flagged as
// an uninstaller, and written as the record that follows the patch list.
std::vector<uint8_t> ProjectReader::UninstallerBlock(Fields& f, const toml::node* node,
                                                     const char* key) {
  const std::string field = f.Field(key);
  if (!node->is_string()) f.Fail(node, field, "expected the path of a description");
  // The nested reader below is made with `true` as its third argument, where LoadProject passes
  // false. This test therefore ends the nesting after one level, and also stops a description that
  // names itself from being read without end.
  if (nested_) f.Fail(node, field, "an uninstaller cannot carry an uninstaller of its own");
  // UninstallerRecord is handed the stub by reference, so a null pointer has to be turned away
  // before that.
  if (stub_ == nullptr) {
    f.Fail(node, field,
           "an uninstaller record is made for the installer's stub; build an installer "
           "(kiln build), not a bare data block");
  }
  DataBlockInput block = ProjectReader(Resolve(node->as_string()->get()), stub_, true).Read();
  // The flag is set from here because the description of an uninstaller is read just like any
  // other and does not itself yield this flag.
  block.flags |= DBF_UNINSTALLER;
  return UninstallerRecord(*stub_, {}, block);
}

void ProjectReader::AddRecord(Fields& f, const std::string& name, std::vector<uint8_t> bytes) {
  if (bytes.size() >= kMaxRecordLength) f.FailTable("record is 2 GiB or larger");
  if (!name.empty()) {
    // The name is tied to the position the record is about to take, so the entry must be made
    // before push_back. A record with an empty name can be reached only by its number.
    if (!recordNames_.emplace(name, input_.records.size()).second) {
      f.Fail(f.table().get("name"), f.Field("name"), "record name \"" + name + "\" used twice");
    }
  }
  input_.records.push_back(std::move(bytes));
}

void ProjectReader::NoteLanguageNames(const toml::node* languages) {
  const toml::array* tables = languages ? languages->as_array() : nullptr;
  if (!tables || tables->empty() || !tables->is_array_of_tables()) return;
  // The named strings follow the positional ones, which every table has
  // as many of as the first.
  const toml::node* strings = tables->get(0)->as_table()->get("strings");
  const size_t given = strings && strings->is_array() ? strings->as_array()->size() : 0;
  // ReadLanguage fills a short table up with built-in texts, so the named strings start behind
  // whichever is longer, the given list or the defaults. With a base of 50 the first new name
  // becomes 50 and the next 51.
  const size_t base = std::max(given, DefaultLanguageStrings().size());
  for (const toml::node& table : *tables) {
    const toml::node* named = table.as_table()->get("named");
    if (!named || !named->is_table()) continue;
    for (const auto& [key, value] : *named->as_table()) {
      const std::string name(key.str());
      // A name keeps the number from its first appearance, so tables may list the same names in
      // different orders. languageNameOrder_ records that numbering for ReadNamedStrings.
      if (languageNames_.count(name)) continue;
      languageNames_[name] = static_cast<int>(base + languageNameOrder_.size());
      languageNameOrder_.push_back(name);
    }
  }
}

// Returns the positions of the tables in reading order, with the one whose id is fallback_language
// moved to the end. If the first of three tables matches, 0, 1, 2 becomes 1, 2, 0. Without the
// setting the order of the file stands; a setting that matches no table is an error, also when
// there are no tables.
std::vector<size_t> ProjectReader::FallbackLast(const toml::node* languages,
                                                const toml::node* installer) const {
  const toml::array* tables = languages ? languages->as_array() : nullptr;
  std::vector<size_t> order;
  for (size_t i = 0; tables && i < tables->size(); ++i) order.push_back(i);
  const toml::table* settings = installer ? installer->as_table() : nullptr;
  const toml::node* fallback = settings ? settings->get("fallback_language") : nullptr;
  if (!fallback) return order;
  // A fallback that is not an integer becomes -1, which lies outside the range ReadLanguage
  // accepts for ids, so it ends in the error below.
  const int64_t id = fallback->is_integer() ? fallback->as_integer()->get() : -1;
  for (size_t i = 0; i < order.size(); ++i) {
    const toml::table* table = tables->get(i)->as_table();
    const toml::node* tableId = table ? table->get("id") : nullptr;
    const int64_t own =
        tableId && tableId->is_integer() ? tableId->as_integer()->get() : kDefaultLanguageId;
    if (own == id) {
      order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
      // Pushing `i` itself is right because up to this point each position in `order` still holds
      // its own index. Returning at once also means the loop never goes on over the changed
      // vector.
      order.push_back(i);
      return order;
    }
  }
  throw InputError(
      Located(file_, fallback, "installer.fallback_language", "no [[language]] table has this id"));
}

// Appends the named texts in the order of languageNameOrder_, not that of the table, because a
// name's number is simply its position in spec.strings. The positional strings, built-in ones
// included, must therefore be complete before the call.
void ProjectReader::ReadNamedStrings(Fields& f, LanguageSpec& spec, int codePage) {
  const toml::node* node = f.Get("named");
  if (languageNameOrder_.empty()) return;
  const toml::table* named = node ? node->as_table() : nullptr;
  if (node && !named) f.Fail(node, f.Field("named"), "expected a table of named texts");
  for (const std::string& name : languageNameOrder_) {
    const toml::node* text = named ? named->get(name) : nullptr;
    const std::string field = f.Field("named") + "." + name;
    if (!text)
      f.Fail(node ? node : &f.table(), f.Field("named"),
             "has no \"" + name +
                 "\", which another table names: every table names the same "
                 "strings");
    if (!text->is_string()) f.Fail(text, field, "expected a text");
    try {
      spec.strings.push_back(FromUtf8(text->as_string()->get(), codePage ? codePage : 1252));
    } catch (const CodePageError& error) {
      f.Fail(text, field, error.WithColumn());
    }
  }
}

// Builds one table in a set order: the given strings, the built-in ones for the gap, then the
// named ones. Later steps depend on the positions this gives. Only after all checks is the table
// added to the script.
void ProjectReader::ReadLanguage(Fields& f) {
  LanguageSpec spec;
  spec.languageId = static_cast<uint16_t>(f.Integer("id", kDefaultLanguageId, 0, 0xFFFF));
  spec.dialogOffset = static_cast<int32_t>(f.Integer("dialog_offset", 0, INT32_MIN, INT32_MAX));
  spec.rightToLeft = f.Bool("right_to_left", false) ? 1 : 0;
  const int codePage =
      static_cast<int>(f.Integer("code_page", DefaultCodePage(spec.languageId), 0, 65535));
  // Only a code page written in the description is checked. One derived from the language may be
  // 0, meaning none is known, and then text outside ASCII is refused during conversion.
  if (f.table().get("code_page") && !IsKnownCodePage(codePage))
    f.Fail(f.table().get("code_page"), f.Field("code_page"),
           "code page " + std::to_string(codePage) + " is not one the builder knows");
  // nodes[i] is the source of spec.strings[i], which lets the checks further down name the right
  // line. It covers only strings from the description, not those filled in.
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
  // Missing strings take the built-in texts of the table's language
  // (Simplified Chinese or English), so every table has at least the
  // strings the runtime itself shows.
  const auto& defaults = BuiltInLanguageStrings(spec.languageId);
  // Starts after the last given string, so given strings are kept and only the tail is filled; a
  // gap in the middle cannot be expressed. Code page 0 is replaced by 1252 for these texts.
  for (size_t i = spec.strings.size(); i < defaults.size(); ++i)
    spec.strings.push_back(FromUtf8(defaults[i], codePage ? codePage : 1252));
  NameAfterProduct(spec, nodes.size(), codePage);
  ReadNamedStrings(f, spec, codePage);
  for (size_t i = 0; i < nodes.size(); ++i) {
    try {
      const std::string field = f.Field("strings") + "[" + std::to_string(i) + "]";
      // The encoded form is dropped here. The call serves to find syntax errors while the string's
      // own node is at hand, and to learn the highest language string it names.
      NoteLanguageUse(*nodes[i], field, EncodeText(spec.strings[i]).highestLanguageString);
      WarnOnAmounts(*nodes[i], field, spec.strings[i]);
    } catch (const StringSyntaxError& error) {
      throw InputError(Located(file_, nodes[i], f.Field("strings") + "[" + std::to_string(i) + "]",
                               error.what()));
    }
  }
  // A language string is addressed by position alone, whichever table is in use, so all tables
  // need the same length. The first table read sets it, and the test is skipped for that one.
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
  languages_.push_back({spec, lastLanguageCodePage_});
}

// Turns one entry of `params` into an operand. Integers may be written signed or unsigned: -1 and
// 0xFFFFFFFF give the same 32 bits. A plain string is a text, and a table picks another form by
// its single key.
Arg ProjectReader::Param(const toml::node& node, const std::string& field) {
  if (node.is_integer()) {
    int64_t value = node.as_integer()->get();
    if (value < INT32_MIN || value > 0xFFFFFFFFll) {
      throw InputError(Located(file_, &node, field, "value does not fit 32 bits"));
    }
    return Arg(static_cast<int32_t>(static_cast<uint32_t>(value)));
  }
  if (node.is_string()) return Arg(Text(node, field));
  const toml::table* table = node.as_table();
  // Exactly one key is required, so the order in which the forms are tried below does not affect
  // the result.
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
    if (var->is_integer()) return Arg(static_cast<int32_t>(f.Integer("var", 0, 0, VAR_COUNT - 1)));
    int index = var->is_string() ? NamedVariableIndex(var->as_string()->get()) : -1;
    if (index < 0) f.Fail(var, field + ".var", "expected 0..39 or a variable name such as INSTDIR");
    return Arg(index);
  }
  if (const toml::node* target = f.Get("target")) {
    if (!target->is_string()) f.Fail(target, field + ".target", "expected a label name");
    // Kept for ResolveCodeRefs, which checks only that the label gets bound; the two zeros are not
    // used. The label may well be defined further on, as Id is asked for it here without that
    // test.
    targets_.push_back({Deferred::kParam, target, field + ".target", 0, 0});
    return Arg::Target(labels_.Id(target->as_string()->get(), script_));
  }
  if (const toml::node* index = f.Get("index")) {
    // Resolved once every label is bound; the instruction is patched then.
    if (!index->is_string()) f.Fail(index, field + ".index", "expected a label name");
    // The number of this instruction is not known until it is emitted, so ReadInstruction, not
    // this method, queues the patch for the placeholder.
    return Arg(0);
  }
  if (const toml::node* record = f.Get("record")) {
    // Numbers count entries of input_.records from 0, and an uninstaller fills two of them. If one
    // is the first [[record]], the second [[record]] therefore has number 2, not 1.
    size_t which = 0;
    if (record->is_integer()) {
      which = static_cast<size_t>(f.Integer("record", 0, 0, INT32_MAX));
    } else if (record->is_string()) {
      auto found = recordNames_.find(record->as_string()->get());
      if (found == recordNames_.end()) f.Fail(record, field + ".record", "no record has this name");
      which = found->second;
    } else {
      f.Fail(record, field + ".record", "expected a record name or number");
    }
    if (which >= input_.records.size()) {
      f.Fail(record, field + ".record",
             "there are only " + std::to_string(input_.records.size()) + " records");
    }
    // The operand is the place RecordPosition works out from the record list, not the record's
    // number.
    return Arg(static_cast<int32_t>(RecordPosition(input_.records, which)));
  }
  f.RejectUnknown();
  throw InputError(Located(file_, &node, field, "unknown parameter form"));
}

// The line of the file on which line 1 of the code text stands: a
// multi-line string that opens with a line break starts on the next line.
size_t ProjectReader::CodeFirstLine(const toml::node& code) const {
  const size_t line = code.source().begin.line;
  const size_t column = code.source().begin.column;
  std::string_view text(text_);
  for (size_t n = 1; n < line; ++n) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return line;
    text.remove_prefix(end + 1);
  }
  text = text.substr(0, text.find('\n'));
  // With Windows line ends the carriage return would count as text behind the quotes and make the
  // result one too low.
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  // Leaves early when three quote characters do not fit on the line, which also covers a node
  // without a position, such as the empty code ReadCode puts in for a missing key.
  if (column < 1 || column - 1 + 3 > text.size()) return line;
  const std::string_view quotes = text.substr(column - 1, 3);
  const bool multiLine = quotes == "\"\"\"" || quotes == "'''";
  return multiLine && text.size() == column - 1 + 3 ? line + 1 : line;
}

// The description's code and, after it, the code its [[files]] tables
// give; either may be missing.
void ProjectReader::ReadCode(const toml::node* codeNode) {
  // Static because languageUses_ stores the address of `code`, and CheckLanguageUses reads those
  // entries after this method has returned.
  static const toml::value<std::string> kNoCode{std::string()};
  const toml::node& code = codeNode ? *codeNode : kNoCode;
  if (!code.is_string()) {
    throw InputError(Located(file_, &code, "code", "expected the code as a string (''' ... ''')"));
  }
  AssemblyOptions options;
  // Sharing labels_ lets assembly text refer to labels of raw instructions, and lets pages,
  // sections and callbacks find labels defined in the text.
  options.labels = &labels_;
  for (const auto& [name, index] : recordNames_) {
    options.records[name] = static_cast<int32_t>(RecordPosition(input_.records, index));
    options.recordSizes[name] = static_cast<int32_t>(input_.records[index].size());
  }
  const size_t first = CodeFirstLine(code);
  try {
    // The description's own code comes first, so its line numbers hold in the joined text. Only
    // that part goes through AnsiCode; the lines gathered in installCode_ were made with codePage_
    // already.
    Assembly assembly = Assemble(
        AnsiCode(code.as_string()->get(), first) + installCode_.Text(sectionCode_) + productCode_,
        script_, options);
    for (const LanguageOperand& use : assembly.languageUses) {
      languageUses_.push_back(
          {&code, "code: column " + std::to_string(use.column), use.number, first + use.line - 1});
    }
  } catch (const AssemblyError& error) {
    throw InputError(file_ + ":" + std::to_string(first + error.line() - 1) + ": code: column " +
                     std::to_string(error.column()) + ": " + error.detail());
  }
}

void ProjectReader::ReadInstruction(Fields& f) {
  if (const toml::node* label = f.Get("label")) {
    if (!label->is_string()) f.Fail(label, f.Field("label"), "expected a label name");
    const std::string& name = label->as_string()->get();
    // The label is bound before Emit below, so that it stands for this instruction and not the one
    // after it.
    if (!labels_.Define(name, script_))
      f.Fail(label, f.Field("label"), "label \"" + name + "\" defined twice");
  }
  const toml::node* op = f.Get("op");
  int32_t opcode = -1;
  if (op && op->is_string()) {
    // Only the full name as opcodes.def spells it, unlike assembly text.
    const std::string& name = op->as_string()->get();
    const OperationInfo* operation = FindOperation(name);
    // FindOperation may accept other spellings for the assembler, so the name found is compared
    // with the one written. On a mismatch opcode stays -1 and is reported below.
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
      // Param has put a 0 in this place. The parameter's position is remembered here and queued
      // once Emit has returned the number of the instruction to patch.
      if (const toml::table* table = node.as_table(); table && table->contains("index")) {
        indexParams.emplace_back(static_cast<int>(i), table->get("index"));
      }
    }
  }
  const int32_t at = script_.Emit(opcode, args);
  for (const auto& [i, node] : indexParams) {
    deferred_.push_back({Deferred::kParam, node, f.Field("params") + "[" + std::to_string(i) + "]",
                         static_cast<size_t>(at), i});
  }
}

void ProjectReader::WarnOnBoxesWithoutSilentAnswers() {
  // Walks the finished code rather than the description, so raw instructions, assembly text and
  // generated lines are covered alike. It only adds warnings and changes nothing.
  for (int32_t i = 0; i < script_.CodeSize(); ++i) {
    const int32_t opcode = script_.OpcodeAt(i);
    const int32_t p0 = script_.ParamAt(i, 0);
    MessageStyle style = 0;
    if (opcode == OP_MESSAGE_BOX) {
      style = static_cast<MessageStyle>(p0);
    } else if (opcode == OP_EXTRACT_FILE) {
      // Only the modes that overwrite ask when the target is in use.
      const int32_t mode = p0 & kOverwriteModeMask;
      if (mode == OVERWRITE_NEVER || mode == OVERWRITE_TRY) continue;
      // For this operation the box style shares a parameter with the overwrite mode and sits in
      // its upper bits, so it is shifted down to be tested like that of a message box.
      style = static_cast<MessageStyle>(p0 >> kPromptStyleShift);
    } else {
      continue;
    }
    // The bits from kSilentAnswerShift up hold the answer for a silent run; if one of them is set,
    // the box has an answer and needs no warning.
    if ((style >> kSilentAnswerShift) != 0) continue;
    input_.warnings.push_back(
        file_ + ": code instruction " + std::to_string(i) + ": " +
        (opcode == OP_MESSAGE_BOX ? "message_box" : "extract_file's prompt for a file in use") +
        " has no silent answer, so an unattended /S run waits on the box: add one, e.g. " +
        (opcode == OP_MESSAGE_BOX ? "SILENT_IDOK" : "OVERWRITE_ALWAYS|PROMPT_SKIP_WHEN_SILENT"));
  }
}

DataBlockInput LoadProject(const std::string& path, const std::vector<uint8_t>* stub,
                           const FileSigner& signUninstaller) {
  // `stub` may be null as long as no record asks for an uninstaller, which UninstallerBlock would
  // then refuse. The reader is a temporary, in keeping with its single use.
  return ProjectReader(path, stub, false, signUninstaller).Read();
}

}  // namespace kiln::builder
