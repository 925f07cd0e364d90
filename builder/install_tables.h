// [[shortcut]], [[registry]] and [[run]] tables as the assembly lines a
// section runs after its files: a shortcut in its folder, a registry value
// of a named type, a program started after the install.
#ifndef KILN_BUILDER_INSTALL_TABLES_H
#define KILN_BUILDER_INSTALL_TABLES_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "builder/data_block.h"
#include "builder/removal_code.h"
#include "builder/toml_fields.h"

namespace kiln::builder {

// Text field `key` in the builder's syntax, converted to `codePage` and
// checked, as an assembly string literal (only its quotes escaped);
// `fallback` when the field is absent and not `required`.
std::string TextOperand(Fields& f, const char* key, const std::string& fallback, bool required,
                        int codePage);

// Texts are converted to `codePage`, the installer's. What the lines put
// down is noted in `removal`.
std::vector<std::string> ShortcutLines(Fields& f, int codePage, RemovalCode& removal);

// Binary data goes into a record of its own, appended to `records` and
// named in `recordNames`.
std::vector<std::string> RegistryLines(Fields& f, int codePage, std::vector<Record>& records,
                                       std::map<std::string, size_t>& recordNames,
                                       RemovalCode& removal);

std::vector<std::string> RunLines(Fields& f, int codePage);

}  // namespace kiln::builder

#endif
