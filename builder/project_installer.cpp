// [installer]: the header's settings and callbacks; [product]: the list
// entry, the uninstaller and the defaults they bring.
#include "builder/project_reader.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "builder/code_page.h"
#include "builder/default_language.h"
#include "builder/installer.h"
#include "builder/operations.h"
#include "builder/pe_resources.h"
#include "builder/stub_identity.h"
#include "builder/uninstaller.h"
#include "script/script_image.h"

namespace kiln::builder {

namespace {

constexpr NamedBit kHeaderFlags[] = {
    {"details_shown", HF_DETAILS_SHOWN},       {"details_never", HF_DETAILS_NEVER},
    {"colored_progress", HF_COLORED_PROGRESS}, {"auto_close", HF_AUTO_CLOSE},
    {"no_root_dir", HF_NO_ROOT_DIR},           {"tree_custom_only", HF_TREE_CUSTOM_ONLY},
    {"tree_read_only", HF_TREE_READ_ONLY},
};

constexpr NamedBit kRegistryRoots[] = {
    {"HKCR", 0x80000000u}, {"HKEY_CLASSES_ROOT", 0x80000000u},
    {"HKCU", 0x80000001u}, {"HKEY_CURRENT_USER", 0x80000001u},
    {"HKLM", 0x80000002u}, {"HKEY_LOCAL_MACHINE", 0x80000002u},
    {"HKU", 0x80000003u},  {"HKEY_USERS", 0x80000003u},
};

// The two records a [product]'s uninstaller takes: the patch list has
// this name, the block follows it.
constexpr char kUninstallerRecord[] = "__uninstaller";

}  // namespace

void ProjectReader::ReadInstaller(Fields& f) {
  f.Get("code_page");          // read before the code, by ChooseCodePage
  f.Get("fallback_language");  // read with the language tables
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
        if (!byte.is_integer() || byte.as_integer()->get() < 0 || byte.as_integer()->get() > 255) {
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
      f.Fail(f.table().get("install_types"), f.Field("install_types"), "at most 32 install types");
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
      if (slot == CB_INIT && WrapsInit())
        c.Get(CallbackName(slot));  // the generated init code calls it
      else
        CodeField(c, CallbackName(slot), Deferred::kCallback, 0, slot);
    }
    c.RejectUnknown();
  }
}

// The branding line and the caption a table does not give itself, from
// the product's name where the table's code page can hold it.
void ProjectReader::NameAfterProduct(LanguageSpec& spec, size_t given, int codePage) const {
  if (productName_.empty()) return;
  const char* suffixes[] = {" Installer", " Setup"};
  for (size_t i = given; i < 2; ++i) {
    try {
      spec.strings[i] = FromUtf8(productName_ + suffixes[i], codePage ? codePage : 1252);
    } catch (const CodePageError&) {
      // The built-in text stays.
    }
  }
}

// A product without language tables gets the built-in English one,
// named after it.
void ProjectReader::AddProductLanguage() {
  LanguageSpec spec;
  spec.strings = DefaultLanguageStrings();
  NameAfterProduct(spec, 0, codePage_);
  languageStrings_ = spec.strings.size();
  dialogOffsets_.push_back(0);
  script_.AddLanguage(spec);
  languages_.push_back({spec, codePage_});
}

// [product]: the uninstaller (generated from what the tables install,
// or from a description of its own) as two records, and the code that
// writes it and the list entry, run by a hidden section after every
// other one.
void ProjectReader::ReadProduct(const toml::node& node, const toml::node* installer) {
  if (!node.is_table()) throw InputError(Located(file_, &node, "product", "expected a table"));
  Fields f(file_, *node.as_table(), "product");
  if (nested_) f.FailTable("an uninstaller's description has no [product]");
  product_ = builder::ReadProduct(f, codePage_);
  GiveStubTheProductsIdentity(f);
  std::vector<uint8_t> block;
  if (product_->uninstallerDescription) {
    block = UninstallerBlock(f, product_->uninstallerDescription, "uninstaller_description");
  } else {
    if (stub_ == nullptr)
      f.FailTable(
          "a product's uninstaller is made for the installer's stub; build an "
          "installer (kiln build), not a bare data block");
    DataBlockInput uninstaller;
    uninstaller.flags = DBF_UNINSTALLER;
    try {
      uninstaller.scriptImage =
          UninstallerImage(*product_, installCode_.removal().Lines("__removal_"), languages_);
    } catch (const std::exception& error) {
      f.FailTable(std::string("the uninstaller cannot be made: ") + error.what());
    }
    block = UninstallerRecord(*stub_, {}, uninstaller);
  }
  const bool signs = static_cast<bool>(signUninstaller_);
  if (signs) {
    AddRecord(f, kUninstallerRecord, SignedUninstaller(block));
  } else {
    AddRecord(f, kUninstallerRecord, PatchRecord({}));
    AddRecord(f, "", std::move(block));
  }
  f.RejectUnknown();

  productCode_ = "\n__product:\n";
  for (const std::string& line :
       ProductInstallLines(*product_, installCode_.TotalSizeKb(), kUninstallerRecord, signs))
    productCode_ += line + "\n";
  productCode_ += "  return\n";
  if (WrapsInit()) {
    productCode_ += "__product_init:\n  set_flag allUsers 1\n";
    const std::string own = OwnInitCode(installer);
    if (!own.empty()) productCode_ += "  call " + own + "\n";
    productCode_ += "  return\n";
  }
}

// The whole uninstaller file the installer would write from `block`, signed.
// It is signed in a folder of its own under the temporary directory, which
// goes afterwards.
std::vector<uint8_t> ProjectReader::SignedUninstaller(const std::vector<uint8_t>& block) {
  std::vector<uint8_t> file = PatchedStub(*stub_, {});
  file.insert(file.end(), block.begin(), block.end());
  std::string folder = (std::filesystem::temp_directory_path() / "kiln-sign-XXXXXX").string();
  if (!mkdtemp(folder.data())) throw IoError("cannot create a folder like " + folder);
  const std::string path = folder + "/uninstall.exe";
  struct Cleanup {
    const std::string& folder;
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } cleanup{folder};
  WriteFileAtomic(path, file);
  try {
    signUninstaller_(path);
  } catch (const SigningError& error) {
    throw SigningError(std::string("the uninstaller: ") + error.what());
  }
  return ReadFileBytes(path);
}

// The init callback the description names: a label, a 1-based code
// position for an index, or nothing.
void ProjectReader::GiveStubTheProductsIdentity(Fields& f) {
  // A stand-in that is no executable (a test's) has no resources to set.
  if (stub_ == nullptr || stub_->size() < 2 || (*stub_)[0] != 'M' || (*stub_)[1] != 'Z') return;
  input_.stub = *stub_;
  try {
    ApplyIdentity(input_.stub, {product_->writtenName, product_->writtenVersion,
                                product_->writtenPublisher, product_->perMachine});
  } catch (const PeFormatError& error) {
    f.FailTable(std::string("the stub cannot take the product's identity: ") + error.what());
  }
  if (const toml::node* icon = f.Get("icon")) {
    try {
      ApplyIcon(input_.stub, ReadNamedFile(f, icon, "icon"));
    } catch (const PeFormatError& error) {
      f.Fail(icon, f.Field("icon"), error.what());
    }
  }
  // The uninstaller is written from the installer's own stub.
  stub_ = &input_.stub;
}

std::string ProjectReader::OwnInitCode(const toml::node* installer) {
  const toml::table* table = installer ? installer->as_table() : nullptr;
  const toml::node* callbacks = table ? table->get("callbacks") : nullptr;
  const toml::table* slots = callbacks ? callbacks->as_table() : nullptr;
  const toml::node* init = slots ? slots->get(CallbackName(CB_INIT)) : nullptr;
  if (init && init->is_string()) return init->as_string()->get();
  if (init && init->is_integer() && init->as_integer()->get() >= 0)
    return std::to_string(init->as_integer()->get() + 1);
  return "";
}

// What the product implies unless [installer] says otherwise: the
// installation folder, found again in the list entry on the next run.
void ProjectReader::ApplyProductDefaults() {
  ScriptHeader& h = script_.Header();
  if (h.defaultInstallDir == 0)
    h.defaultInstallDir = script_.AddString(FromUtf8(DefaultInstallDir(*product_), codePage_));
  if (h.installDirRegKey == 0) {
    RegistryRootValue(ProductRoot(*product_), h.installDirRegRoot);
    h.installDirRegKey = static_cast<uint32_t>(script_.AddRawString(UninstallKey(*product_)));
    h.installDirRegValue = static_cast<uint32_t>(script_.AddRawString("InstallLocation"));
  }
  if (WrapsInit()) {
    generatedLabels_.emplace_back("__product_init");
    deferred_.push_back({Deferred::kCallback, &generatedLabels_.back(), "product", 0, CB_INIT});
  }
}

// The hidden section that writes the uninstaller and the list entry:
// selected under every install type, never shown.
void ProjectReader::AddProductSection() {
  SectionSpec spec;
  spec.flags = SF_SELECTED | SF_READ_ONLY;
  spec.installTypes = 0xFFFFFFFFu;
  const size_t index = script_.AddSection(spec);
  generatedLabels_.emplace_back("__product");
  deferred_.push_back({Deferred::kSection, &generatedLabels_.back(), "product", index, 0, true});
}

}  // namespace kiln::builder
