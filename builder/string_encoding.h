// The text syntax of the builder and its translation into the encoded
// strings of the script image.
//
//   text                     encoded bytes
//   any byte 1..251          the byte itself
//   a byte 252..255          252, the byte
//   $$                       '$'
//   $0 .. $39, ${n}          253, b1, b2     variable n
//   $INSTDIR, ${INSTDIR}     253, b1, b2     named variable (table below)
//   $(L:n)                   255, b1, b2     language string n (0..16383)
//   $(name)                  255, b1, b2     a named language string
//   $[F:b1,b2]               254, b1, b2     folder code, bytes as given
//   $SYSDIR, $WINDIR         254, 0x25/0x24, same byte again
//   $PROGRAMFILES, $SMPROGRAMS, $DESKTOP, $APPDATA ...
//                            254, CSIDL of the user's folder, CSIDL of the
//                            all-users one (string_encoding.cpp lists them)
//
// Variable and language numbers are split into 7-bit halves, low first, with
// bit 7 set in each so no operand byte is ever 0 (a 0 would end the string
// for the reader, which ignores bit 7). Folder bytes are used whole, so a
// folder code with a zero byte cannot be written and is refused.
#ifndef KILN_BUILDER_STRING_ENCODING_H
#define KILN_BUILDER_STRING_ENCODING_H

#include <stddef.h>

#include <stdexcept>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace kiln::builder {

// The strings a script image holds first when it uses the registry-based
// folders $PROGRAMFILES64 and $COMMONFILES64 (ScriptBuilder reserves them),
// and their offsets in the string block: the value names under
// HKLM\Software\Microsoft\Windows\CurrentVersion, read in the 64-bit
// view, and the texts used when that yields nothing ($PROGRAMFILES and
// $COMMONFILES).
struct RegistryFolderString {
  const char* bytes;  // as stored (the defaults are encoded)
  uint8_t offset;
};
inline constexpr RegistryFolderString kRegistryFolderStrings[] = {
    {"ProgramFilesDir", 1}, {"CommonFilesDir", 17}, {"\xFE\x26\x26", 32}, {"\xFE\x2B\x2B", 36}};

// Whether `text` may name $PROGRAMFILES64 or $COMMONFILES64, so that a
// script holding it must reserve their strings first (a cheap look at the
// text before it is parsed; a false alarm only costs the 39 bytes).
inline bool MayNameRegistryFolders(std::string_view text) {
  return text.find("FILES64") != std::string_view::npos;
}

// A text that does not follow the syntax; `column` is 1-based.
class StringSyntaxError : public std::runtime_error {
 public:
  StringSyntaxError(size_t column, const std::string& message);
  size_t column() const { return column_; }
  // The message without the column.
  const std::string& detail() const { return detail_; }

 private:
  size_t column_;
  std::string detail_;
};

// Largest language-string number an operand can carry (two 7-bit halves).
constexpr int kMaxLanguageStringNumber = 0x3FFF;

struct EncodedText {
  std::string bytes;               // without the terminating zero
  int highestLanguageString = -1;  // -1 when the text names none
};

// Language strings by name, $(welcome): name -> language-string number.
using LanguageNames = std::map<std::string, int, std::less<>>;

// While one lives, EncodeText takes $(name) for the named language
// strings of `names` (a description's [[language]] `named` tables); the
// previous names come back when it ends.
class LanguageNamesScope {
 public:
  explicit LanguageNamesScope(const LanguageNames* names);
  ~LanguageNamesScope();
  LanguageNamesScope(const LanguageNamesScope&) = delete;
  LanguageNamesScope& operator=(const LanguageNamesScope&) = delete;

 private:
  const LanguageNames* previous_;
};

// Encodes `text`; throws StringSyntaxError.
EncodedText EncodeText(std::string_view text);

// Writes encoded bytes back in the text syntax, for display: variables by
// name where they have one, control bytes as \xNN. A code cut short by the
// end of the bytes shows as "$<cut>".
std::string DescribeEncoded(std::string_view encoded);

// The variable index of a name such as "INSTDIR", or -1.
int NamedVariableIndex(std::string_view name);
// The name of variable `index` ("INSTDIR" for VAR_INSTALL_DIR), or null when
// it has none.
const char* NamedVariable(int index);

}  // namespace kiln::builder

#endif
