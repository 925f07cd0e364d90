// [[page]] tables: kinds, templates, texts and parameters, and the check
// of their templates against the stub.
#include "builder/project_reader.h"

#include "builder/pe_resources.h"

namespace kiln::builder {

namespace {

constexpr NamedBit kPageFlags[] = {
    {"accepted", PF_ACCEPTED},
    {"next_enabled", PF_NEXT_ENABLED},
    {"cancel_enabled", PF_CANCEL_ENABLED},
    {"back_visible", PF_BACK_VISIBLE},
    {"accept_control", PF_ACCEPT_CONTROL},
    {"back_enabled", PF_BACK_ENABLED},
    {"no_dir_check", PF_NO_DIR_CHECK},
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

}  // namespace

// The parameters a page without `params` gets: the directory page edits
// the installation folder; the components page's texts, for a script
// with install types (0, 1) and without (2, 3).
void ProjectReader::DefaultParams(PageRecord& page) {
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
int32_t ProjectReader::AcceptTemplate(Fields& f, const PageKindName& kind) {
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

void ProjectReader::ReadPage(Fields& f) {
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
    page.params[2] = f.Has("decline_text")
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

// Every page with a dialog has its template in the stub, under each
// language's dialog offset: a missing one would leave the page empty.
void ProjectReader::CheckPageTemplates() {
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

}  // namespace kiln::builder
