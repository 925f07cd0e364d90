#include "builder/product.h"

#include "builder/assembler.h"
#include "builder/code_page.h"
#include "builder/default_language.h"
#include "builder/install_code.h"
#include "builder/install_tables.h"
#include "builder/string_encoding.h"
#include "format/operand_values.h"
#include "script/script_image.h"

namespace kiln::builder {

namespace {

constexpr char kUninstallKeys[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr char kDefaultUninstaller[] = "uninstall.exe";

// A plain text field (no variables) in the code page, refused when it
// holds one of `forbidden` or nothing at all.
std::string PlainText(Fields& f, const char* key, const std::string& fallback, int codePage,
                      const char* forbidden, const char* what) {
  const std::string text = f.String(key, fallback);
  const toml::node* node = f.Get(key);
  if (text.empty()) f.Fail(node ? node : &f.table(), f.Field(key), "expected " + std::string(what));
  if (text.find_first_of(forbidden) != std::string::npos)
    f.Fail(node, f.Field(key), std::string("expected ") + what + ", without any of " + forbidden);
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20)
      f.Fail(node, f.Field(key), "holds a control character");
  try {
    return FromUtf8(text, codePage);
  } catch (const CodePageError& error) {
    f.Fail(node, f.Field(key), error.WithColumn());
  }
}

std::string WriteValue(const Product& product, const char* name, const std::string& literal) {
  return std::string("  write_reg ") + ProductRoot(product) + " " +
         AssemblyString(UninstallKey(product)) + " \"" + name + "\" " + literal + " 1 1";
}

std::string WriteNumber(const Product& product, const char* name, uint32_t value) {
  return std::string("  write_reg ") + ProductRoot(product) + " " +
         AssemblyString(UninstallKey(product)) + " \"" + name + "\" \"" + std::to_string(value) +
         "\" 4 4";
}

// "$INSTDIR\<uninstaller>" as a literal, with `before` and `after` inside
// the quotes.
std::string UninstallerPath(const Product& product, const std::string& before = "",
                            const std::string& after = "") {
  const std::string name = AssemblyString(product.uninstaller);
  return "\"" + before + "$INSTDIR\\" + name.substr(1, name.size() - 2) + after + "\"";
}

}  // namespace

Product ReadProduct(Fields& f, int codePage) {
  Product product;
  product.writtenName = f.String("name", "");
  product.writtenVersion = f.String("version", "");
  product.writtenPublisher = f.String("publisher", "");
  product.name = TextOperand(f, "name", "", true, codePage);
  if (product.writtenName.empty()) f.Fail(f.Get("name"), f.Field("name"), "expected a name");
  for (auto [key, field] :
       {std::pair{"version", &product.version}, std::pair{"publisher", &product.publisher},
        std::pair{"url", &product.url}, std::pair{"display_icon", &product.displayIcon}}) {
    if (f.Has(key)) *field = TextOperand(f, key, "", true, codePage);
  }
  product.key = PlainText(f, "key", product.writtenName, codePage, "\\/$\"", "a registry key name");
  product.uninstaller =
      PlainText(f, "uninstaller", kDefaultUninstaller, codePage, "\\/:*?\"<>|$", "a file name");
  const std::string scope = f.String("scope", "machine");
  if (scope != "machine" && scope != "user")
    f.Fail(f.Get("scope"), f.Field("scope"), "expected machine or user");
  product.perMachine = scope == "machine";
  product.uninstallerDescription = f.Get("uninstaller_description");
  return product;
}

const char* ProductRoot(const Product& product) { return product.perMachine ? "HKLM" : "HKCU"; }

std::string UninstallKey(const Product& product) { return kUninstallKeys + product.key; }

std::string DefaultInstallDir(const Product& product) {
  return (product.perMachine ? "$PROGRAMFILES\\" : "$LOCALAPPDATA\\Programs\\") +
         product.writtenName;
}

std::vector<std::string> ProductInstallLines(const Product& product, uint32_t sizeKb,
                                             const std::string& uninstallerRecord, bool asFile) {
  const std::string written =
      asFile
          ? "  extract_file " + std::to_string(OVERWRITE_ALWAYS | PROMPT_SKIP_WHEN_SILENT) + " " +
                UninstallerPath(product) + " " + uninstallerRecord + " 0 0 \"" + kWritePrompt + "\""
          : "  write_uninstaller " + UninstallerPath(product) + " " + uninstallerRecord + " " +
                uninstallerRecord + " \"\"";
  // The uninstaller must be there before the list of installed programs
  // points to it: a product without files of its own has no folder yet, and
  // a write that fails (a full drive) fails the installation. The error
  // count is compared before and after, so errors the script's own code
  // counted earlier change nothing; $0 and $1 are kept on the stack.
  std::vector<std::string> lines = {
      "  if_file_exists \"$INSTDIR\" __product_write next",
      "  create_dir \"$INSTDIR\" 0",
      "__product_write:",
      "  stack \"$0\"",
      "  stack \"$1\"",
      "  get_flag $0 errorCount",
      written,
      "  get_flag $1 errorCount",
      "  int_compare $0 $1 __product_written __product_failed __product_failed",
      "__product_failed:",
      "  stack $1 1",
      "  stack $0 1",
      "  abort " + UninstallerPath(product, "$(L:16)"),
      "__product_written:",
      "  stack $1 1",
      "  stack $0 1",
      WriteValue(product, "DisplayName", product.name)};
  if (!product.version.empty())
    lines.push_back(WriteValue(product, "DisplayVersion", product.version));
  if (!product.publisher.empty())
    lines.push_back(WriteValue(product, "Publisher", product.publisher));
  if (!product.url.empty()) lines.push_back(WriteValue(product, "URLInfoAbout", product.url));
  lines.push_back(WriteValue(product, "InstallLocation", "\"$INSTDIR\""));
  lines.push_back(WriteValue(product, "UninstallString", UninstallerPath(product, "$\"", "$\"")));
  lines.push_back(
      WriteValue(product, "QuietUninstallString", UninstallerPath(product, "$\"", "$\" /S")));
  lines.push_back(
      WriteValue(product, "DisplayIcon",
                 product.displayIcon.empty() ? UninstallerPath(product) : product.displayIcon));
  lines.push_back(WriteNumber(product, "NoModify", 1));
  lines.push_back(WriteNumber(product, "NoRepair", 1));
  lines.push_back(WriteNumber(product, "EstimatedSize", sizeKb));
  return lines;
}

std::vector<uint8_t> UninstallerImage(const Product& product,
                                      const std::vector<std::string>& removal,
                                      std::vector<UninstallerLanguage> languages) {
  ScriptBuilder script;
  std::string code = "__uninstall:\n";
  for (const std::string& line : removal)
    if (MayNameRegistryFolders(line)) script.ReserveRegistryFolders();
  if (product.perMachine) code += "  set_flag allUsers 1\n";
  for (const std::string& line : removal) code += line + "\n";
  code += std::string("  delete_reg 0 ") + ProductRoot(product) + " " +
          AssemblyString(UninstallKey(product)) + " \"\" 1\n";
  code +=
      "  delete_file " + UninstallerPath(product) + " " + std::to_string(DELETE_AT_REBOOT) + "\n";
  code += "  remove_dir \"$INSTDIR\" " + std::to_string(DELETE_DIRECTORY) + "\n  return\n";
  const Assembly assembly = Assemble(code, script);
  SectionSpec section;
  section.flags = SF_SELECTED | SF_READ_ONLY;
  section.codeStart = assembly.labels.at("__uninstall");
  section.instructionCount = script.CodeSize() - 1 - section.codeStart;
  script.AddSection(section);

  if (languages.empty()) {
    UninstallerLanguage fallback{{}, 1252};
    fallback.spec.strings = DefaultLanguageStrings();
    languages.push_back(fallback);
  }
  // The pages' texts are language strings after each table's own, in the
  // table's words and code page.
  const int32_t first = static_cast<int32_t>(languages.front().spec.strings.size());
  auto text = [first](UninstallerText which) { return LanguageString(first + which); };
  for (UninstallerLanguage& language : languages) {
    LanguageSpec& spec = language.spec;
    const std::vector<std::string>& texts = UninstallerTexts(spec.languageId);
    const std::string ownTitle = spec.strings.at(1);
    for (size_t i = 0; i < texts.size(); ++i) {
      std::string written = texts[i];
      const size_t name = written.find("{name}");
      if (name != std::string::npos) written.replace(name, 6, product.writtenName);
      try {
        spec.strings.push_back(FromUtf8(written, language.codePage));
      } catch (const CodePageError&) {
        // Only the name can fall outside the code page: the built-in words
        // are the table's own. The frame then keeps the table's title.
        spec.strings.push_back(
            i == kUninstallerTitle
                ? ownTitle
                : FromUtf8(texts[i == kUninstallDoneText ? kUninstallDoneUnnamedText
                                                         : kUninstallUnnamedText],
                           language.codePage));
      }
    }
    spec.strings.at(1) = spec.strings.at(first + kUninstallerTitle);
    script.AddLanguage(spec);
  }

  PageRecord confirm = ScriptBuilder::DefaultPage(PAGE_CONFIRM, 107);
  confirm.caption = text(kUninstallCaption);
  confirm.pageText = text(kUninstallPageText);
  confirm.params[0] = text(kUninstallFolderLabel);
  confirm.params[3] = VAR_INSTALL_DIR;
  confirm.nextText = text(kUninstallButton);
  confirm.backText = text(kBackButton);
  confirm.cancelText = text(kCancelButton);
  script.AddPage(confirm);
  PageRecord run = ScriptBuilder::DefaultPage(PAGE_INSTFILES, 106);
  run.caption = text(kUninstallingCaption);
  run.params[0] = text(kShowDetailsButton);
  run.params[1] = text(kCompletedText);
  run.nextText = text(kCloseButton);
  run.backText = confirm.backText;
  run.cancelText = confirm.cancelText;
  script.AddPage(run);
  // The run moves on to the next page when it ends: this one says what
  // happened until Close.
  PageRecord done = ScriptBuilder::DefaultPage(PAGE_CONFIRM, 107);
  done.flags = PF_NEXT_ENABLED;
  done.caption = text(kUninstallDoneCaption);
  done.pageText = text(kUninstallDoneText);
  done.params[0] = text(kRemovedFromLabel);
  done.params[3] = VAR_INSTALL_DIR;
  done.nextText = run.nextText;
  done.backText = confirm.backText;
  done.cancelText = confirm.cancelText;
  script.AddPage(done);
  return script.Build();
}

}  // namespace kiln::builder
