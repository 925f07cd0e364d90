// A [product] table: what the installer installs, under which name and for
// whom. From it the builder writes the entry in Windows' list of installed
// programs, remembers the installation folder there, and writes an
// uninstaller that removes what the description's tables put down.
#ifndef KILN_BUILDER_PRODUCT_H
#define KILN_BUILDER_PRODUCT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "builder/script_builder.h"
#include "builder/toml_fields.h"

namespace kiln::builder {

struct Product {
  // Assembly string literals in the installer's code page; the optional
  // ones are empty when absent.
  std::string name, version, publisher, url, displayIcon;
  // `name`, `version`, `publisher` as written (UTF-8, the builder's syntax).
  std::string writtenName, writtenVersion, writtenPublisher;
  std::string key;          // the list entry's key name: plain text, code page bytes
  std::string uninstaller;  // the uninstaller's file name in $INSTDIR, code page bytes
  bool perMachine = true;
  const toml::node* uninstallerDescription = nullptr;  // a hand-written one
};

// Reads the [product] table; texts go to `codePage`.
Product ReadProduct(Fields& f, int codePage);

// The list entry's registry root ("HKLM" for all users, "HKCU" for one)
// and key below it.
const char* ProductRoot(const Product& product);
std::string UninstallKey(const Product& product);
// The default installation folder, in the builder's text syntax.
std::string DefaultInstallDir(const Product& product);

// The install's last steps: the uninstaller written into $INSTDIR from
// the records `uninstallerRecord` names (the patch list, then the block)
// or, `asFile`, extracted from that record, which holds it whole (signed),
// and the list entry. `sizeKb` is the payload's size.
std::vector<std::string> ProductInstallLines(const Product& product, uint32_t sizeKb,
                                             const std::string& uninstallerRecord,
                                             bool asFile = false);

// A language table for the uninstaller and its code page.
struct UninstallerLanguage {
  LanguageSpec spec;
  int codePage;
};

// The generated uninstaller's script image: a confirmation page and the
// removal, `removal` (lines of RemovalCode) followed by the list entry,
// the uninstaller itself and $INSTDIR when it is empty. The language
// tables are the installer's, each with the caption "<name> Uninstall"
// where its code page can hold the name.
std::vector<uint8_t> UninstallerImage(const Product& product,
                                      const std::vector<std::string>& removal,
                                      std::vector<UninstallerLanguage> languages);

}  // namespace kiln::builder

#endif
