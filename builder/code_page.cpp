#include "builder/code_page.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <iterator>

namespace kiln::builder {
namespace {

struct LanguageCodePage {
  uint16_t primaryLanguage;  // low 10 bits of the language id
  int codePage;
};

// By primary language; the few languages whose code page depends on the
// sublanguage are handled before this table.
constexpr LanguageCodePage kByPrimaryLanguage[] = {
    {0x01, 1256},  // Arabic
    {0x02, 1251},  // Bulgarian
    {0x03, 1252},  // Catalan
    {0x05, 1250},  // Czech
    {0x06, 1252},  // Danish
    {0x07, 1252},  // German
    {0x08, 1253},  // Greek
    {0x09, 1252},  // English
    {0x0A, 1252},  // Spanish
    {0x0B, 1252},  // Finnish
    {0x0C, 1252},  // French
    {0x0D, 1255},  // Hebrew
    {0x0E, 1250},  // Hungarian
    {0x0F, 1252},  // Icelandic
    {0x10, 1252},  // Italian
    {0x11, 932},   // Japanese
    {0x12, 949},   // Korean
    {0x13, 1252},  // Dutch
    {0x14, 1252},  // Norwegian
    {0x15, 1250},  // Polish
    {0x16, 1252},  // Portuguese
    {0x18, 1250},  // Romanian
    {0x19, 1251},  // Russian
    {0x1B, 1250},  // Slovak
    {0x1D, 1252},  // Swedish
    {0x1E, 874},   // Thai
    {0x1F, 1254},  // Turkish
    {0x22, 1251},  // Ukrainian
    {0x24, 1250},  // Slovenian
    {0x25, 1257},  // Estonian
    {0x26, 1257},  // Latvian
    {0x27, 1257},  // Lithuanian
    {0x2A, 1258},  // Vietnamese
};

constexpr int kKnownCodePages[] = {874,  932,  936,  949,  950,  1250, 1251,
                                   1252, 1253, 1254, 1255, 1256, 1257, 1258};

// The number of UTF-8 characters in the first `bytes` bytes of `text`.
size_t CharacterColumn(std::string_view text, size_t bytes) {
  size_t column = 1;
  for (size_t i = 0; i < bytes && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  return column;
}

// The offset of the first byte that does not begin a well-formed UTF-8
// sequence (overlong forms, surrogates and values past U+10FFFF count as
// malformed), or text.size().
size_t FirstInvalidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length;
    uint32_t value;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, value = lead & 0x07;
    } else {
      return i;
    }
    if (i + length > text.size()) return i;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return i;
      value = (value << 6) | (next & 0x3F);
    }
    const uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return i;
    i += length;
  }
  return i;
}

class Converter {
 public:
  // From UTF-8 to the code page, or (`back`) the other way.
  explicit Converter(int codePage, bool back = false)
      : handle_(back ? iconv_open("UTF-8", ("CP" + std::to_string(codePage)).c_str())
                     : iconv_open(("CP" + std::to_string(codePage)).c_str(), "UTF-8")) {}
  ~Converter() {
    if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return handle_; }

 private:
  iconv_t handle_;
};

}  // namespace

int DefaultCodePage(uint16_t languageId) {
  const uint16_t primary = languageId & 0x3FF;
  const uint16_t sub = languageId >> 10;
  if (primary == 0x04) {
    // Chinese: Simplified for the mainland and Singapore, Traditional else.
    return (sub == 0x02 || sub == 0x04) ? 936 : 950;
  }
  if (primary == 0x1A) return sub == 0x03 || sub == 0x07 ? 1251 : 1250;  // Serbian Cyrillic
  for (const LanguageCodePage& entry : kByPrimaryLanguage)
    if (entry.primaryLanguage == primary) return entry.codePage;
  return 0;
}

bool IsKnownCodePage(int codePage) {
  return std::find(std::begin(kKnownCodePages), std::end(kKnownCodePages), codePage) !=
         std::end(kKnownCodePages);
}

std::string FromUtf8(std::string_view text, int codePage) {
  const size_t invalid = FirstInvalidUtf8(text);
  if (invalid != text.size())
    throw CodePageError(CharacterColumn(text, invalid), "the text is not valid UTF-8");
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(text);
  if (!IsKnownCodePage(codePage))
    throw CodePageError(1,
                        "code page " + std::to_string(codePage) + " is not one the builder knows");
  Converter converter(codePage);
  if (!converter.ok())
    throw CodePageError(1, "code page " + std::to_string(codePage) + " is not available here");

  std::string out(text.size() * 2 + 4, '\0');  // no code page needs more than 2 bytes a character
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  if (iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
    // The text is valid UTF-8, so the character at `done` is one the code
    // page lacks.
    const size_t done = text.size() - inLeft;
    size_t length = 1;
    while (done + length < text.size() &&
           (static_cast<unsigned char>(text[done + length]) & 0xC0) == 0x80)
      ++length;
    throw CodePageError(CharacterColumn(text, done),
                        "character \"" + std::string(text.substr(done, length)) +
                            "\" is not in code page " + std::to_string(codePage));
  }
  out.resize(out.size() - outLeft);
  return out;
}

std::string ToUtf8(std::string_view bytes, int codePage) {
  std::string out;
  Converter converter(codePage ? codePage : 1252, true);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char buffer[256];
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const bool failed = !converter.ok() || iconv(converter.get(), &in, &inLeft, &outPtr,
                                                 &outLeft) == static_cast<size_t>(-1);
    out.append(buffer, sizeof buffer - outLeft);
    if (failed && errno != E2BIG) {
      // A byte the code page does not map: shown as U+FFFD, and on.
      if (!converter.ok() || inLeft == 0) break;
      out += "\xEF\xBF\xBD";
      ++in;
      --inLeft;
    }
  }
  if (!converter.ok()) {
    for (char c : bytes)
      out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "\xEF\xBF\xBD";
  }
  return out;
}

}  // namespace kiln::builder
