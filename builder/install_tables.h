// [[shortcut]], [[registry]] and [[run]] tables as the assembly lines a
// section runs after its files: a shortcut in its folder, a registry value
// of a named type, a program started after the install.
#ifndef KILN_BUILDER_INSTALL_TABLES_H
#define KILN_BUILDER_INSTALL_TABLES_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "builder/toml_fields.h"

namespace kiln::builder {

// Texts are converted to `codePage`, the installer's.
std::vector<std::string> ShortcutLines(Fields& f, int codePage);

// Binary data goes into a record of its own, appended to `records` and
// named in `recordNames`.
std::vector<std::string> RegistryLines(Fields& f, int codePage,
                                       std::vector<std::vector<uint8_t>>& records,
                                       std::map<std::string, size_t>& recordNames);

std::vector<std::string> RunLines(Fields& f, int codePage);

}  // namespace kiln::builder

#endif
