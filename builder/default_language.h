// The language tables built in: texts for every language string the
// runtime itself shows, in US English (the table a script gets when it
// names none) and in Simplified Chinese.
#ifndef KILN_BUILDER_DEFAULT_LANGUAGE_H
#define KILN_BUILDER_DEFAULT_LANGUAGE_H

#include <stdint.h>

#include <string>
#include <vector>

namespace kiln::builder {

constexpr uint16_t kDefaultLanguageId = 1033;

// Texts in the builder's text syntax, indexed by language-string number.
const std::vector<std::string>& DefaultLanguageStrings();

// The built-in texts for `languageId`, in UTF-8: Simplified Chinese for
// the Chinese of China and Singapore (2052, 4100), else English. Both
// tables have the same number of strings.
const std::vector<std::string>& BuiltInLanguageStrings(uint16_t languageId);

// The texts of the generated uninstaller's pages, which it keeps in its
// language tables after the built-in strings, so that each language shows
// its own words.
enum UninstallerText {
  kUninstallerTitle,  // language string 1, the frame's: "{name} Uninstall"
  kUninstallCaption,
  kUninstallPageText,     // names the product: "{name}"
  kUninstallUnnamedText,  // the same for a name the code page cannot hold
  kUninstallFolderLabel,
  kUninstallButton,
  kBackButton,
  kCancelButton,
  kUninstallingCaption,
  kShowDetailsButton,
  kCompletedText,
  kCloseButton,
  kUninstallDoneCaption,
  kUninstallDoneText,  // names the product: "{name}"
  kUninstallDoneUnnamedText,
  kRemovedFromLabel,
  kUninstallerTextCount
};

// Those texts in UTF-8, in the words of `languageId` as for
// BuiltInLanguageStrings.
const std::vector<std::string>& UninstallerTexts(uint16_t languageId);

}  // namespace kiln::builder

#endif
