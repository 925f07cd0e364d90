// The language table a script gets when it names none: US English texts for
// every language string the runtime itself shows.
#ifndef KILN_BUILDER_DEFAULT_LANGUAGE_H
#define KILN_BUILDER_DEFAULT_LANGUAGE_H

#include <stdint.h>

#include <string>
#include <vector>

namespace kiln::builder {

constexpr uint16_t kDefaultLanguageId = 1033;

// Texts in the builder's text syntax, indexed by language-string number.
const std::vector<std::string>& DefaultLanguageStrings();

}  // namespace kiln::builder

#endif
