// [[section]] tables, group checks, and the [[files]] tables whose code
// the sections run.
#include "builder/project_reader.h"

#include <algorithm>

#include "builder/string_encoding.h"
#include "format/opcodes.h"

namespace kiln::builder {

namespace {

constexpr NamedBit kSectionFlags[] = {
    {"selected", SF_SELECTED}, {"group_start", SF_GROUP_START}, {"group_end", SF_GROUP_END},
    {"bold", SF_BOLD},         {"read_only", SF_READ_ONLY},     {"expanded", SF_EXPANDED},
    {"partial", SF_PARTIAL},   {"toggle_all", SF_TOGGLE_ALL},   {"name_changed", SF_NAME_CHANGED},
};

}  // namespace

// write_reg stores its data by kind (1 text, 4 number, 3 record) under
// the registry type it is given; a type the kind does not produce gives
// a value whose bytes do not say what its type claims.
void ProjectReader::WarnOnRegistryTypes() {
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

// Every group a section opens is closed by a later one, and no section
// closes a group that is not open.
void ProjectReader::CheckSectionGroups() {
  std::vector<size_t> open;
  for (size_t i = 0; i < sectionTables_.size(); ++i) {
    const uint32_t flags = script_.Section(i).flags;
    const std::string field = "[[section]] " + std::to_string(i);
    if (flags & SF_GROUP_START) open.push_back(i);
    if (flags & SF_GROUP_END) {
      if (open.empty())
        throw InputError(
            Located(file_, sectionTables_[i], field, "group_end closes a group that is not open"));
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
void ProjectReader::NoteSectionNames(const toml::node* sections) {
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
std::string ProjectReader::SectionFor(Fields& f) {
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

void ProjectReader::ReadFiles(Fields& f) {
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
    installCode_.Add(ExpandFileSource(dir_, source->as_string()->get()), destination, mode, section,
                     codePage_, input_.records, recordNames_);
  } catch (const FileSourceError& error) {
    f.Fail(source, f.Field("source"), error.what());
  }
}

void ProjectReader::ReadSection(Fields& f) {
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

}  // namespace kiln::builder
