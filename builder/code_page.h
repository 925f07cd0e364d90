// Texts arrive in UTF-8; the runtime shows and uses them as bytes of the
// ANSI code page of their language table. This turns one into the other.
#ifndef KILN_BUILDER_CODE_PAGE_H
#define KILN_BUILDER_CODE_PAGE_H

#include <stddef.h>
#include <stdint.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace kiln::builder {

// A text the code page cannot hold, or that is not UTF-8; `column` is the
// 1-based character position of the first offending character.
class CodePageError : public std::runtime_error {
 public:
  CodePageError(size_t column, const std::string& message)
      : std::runtime_error(message), column_(column) {}
  size_t column() const { return column_; }
  // "column N: <what>", as the builder's messages put it after the field.
  std::string WithColumn() const { return "column " + std::to_string(column_) + ": " + what(); }

 private:
  size_t column_;
};

// The ANSI code page Windows uses for a language id (1252 for US English,
// 936 for Simplified Chinese...), or 0 for an id the table does not know.
int DefaultCodePage(uint16_t languageId);

// Whether the builder can convert to `codePage`.
bool IsKnownCodePage(int codePage);

// `text` (UTF-8) in `codePage`; throws CodePageError. Plain ASCII comes
// back unchanged for every code page.
std::string FromUtf8(std::string_view text, int codePage);

// Bytes of `codePage` (0: 1252) in UTF-8, for showing them; a byte the code
// page does not map, or a code page iconv lacks, shows as U+FFFD.
std::string ToUtf8(std::string_view bytes, int codePage);

}  // namespace kiln::builder

#endif
