// Character classes of the builder's text syntax and assembly language.
#ifndef KILN_BUILDER_TEXT_CHARS_H
#define KILN_BUILDER_TEXT_CHARS_H

namespace kiln::builder {

// Letters and '_': what names ($INSTDIR, labels, mnemonics) start with.
inline bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The value of a hexadecimal digit, or -1.
inline int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace kiln::builder

#endif
