#include "script/int_format.h"

#include "format/script_image.h"

namespace kiln {

namespace {

// The flags a conversion may carry, bit k for kFlagChars[k].
constexpr char kFlagChars[] = "-+ #0";
constexpr uint32_t kLeft = 1, kPlus = 2, kSpace = 4, kAlternate = 8, kZeroPad = 16;

struct Conversion {
  uint32_t flags;
  int32_t width;
  int32_t precision;  // -1 when none is given
  char type;
};

// Appends to a text buffer, dropping what passes 8191 characters.
struct Output {
  char* text;
  int32_t length;

  void Put(char c) {
    if (length < kTextSize - 1) text[length++] = c;
  }
  void Repeat(char c, int32_t count) {
    for (; count > 0; --count) Put(c);
  }
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads decimal digits; anything past the longest text counts as that.
int32_t ReadNumber(const char** p) {
  int32_t value = 0;
  while (IsDigit(**p)) {
    if (value < kTextSize) value = value * 10 + (**p - '0');
    ++*p;
  }
  return value;
}

// Parses the conversion after a "%"; false for anything but the grammar
// above. Leaves *p after the conversion.
bool ParseConversion(const char** p, Conversion* conversion) {
  conversion->flags = 0;
  for (;; ++*p) {
    int bit = 0;
    while (kFlagChars[bit] && kFlagChars[bit] != **p) ++bit;
    if (!kFlagChars[bit]) break;
    conversion->flags |= 1u << bit;
  }
  conversion->width = ReadNumber(p);
  conversion->precision = -1;
  if (**p == '.') {
    ++*p;
    conversion->precision = ReadNumber(p);
  }
  const char type = *(*p)++;
  conversion->type = type;
  for (const char* known = "diuxXoc"; *known; ++known) {
    if (*known == type) return true;
  }
  return false;
}

// Copies literal text up to the next conversion, a "%%" giving "%". Stops
// at the "%" of a conversion (or at the end) and returns it.
const char* CopyLiteral(const char* p, Output* out) {
  while (*p) {
    if (*p == '%') {
      if (p[1] != '%') break;
      ++p;
    }
    out->Put(*p++);
  }
  return p;
}

void PutInteger(const Conversion& c, int32_t value, Output* out) {
  char prefix[2];  // a sign, or 0x / 0X
  int32_t prefixLength = 0;
  char digits[12];  // least significant first
  int32_t count = 0;
  int32_t leadingZeros = 0;
  bool padWithZeros = false;
  if (c.type == 'c') {
    // No sign, prefix, precision or zero padding for a character.
    digits[count++] = char(value);
  } else {
    uint32_t magnitude = uint32_t(value);
    if (c.type == 'd' || c.type == 'i') {
      if (value < 0) {
        prefix[prefixLength++] = '-';
        magnitude = 0u - magnitude;
      } else if (c.flags & (kPlus | kSpace)) {
        prefix[prefixLength++] = (c.flags & kPlus) ? '+' : ' ';
      }
    }
    const bool hex = c.type == 'x' || c.type == 'X';
    const uint32_t base = c.type == 'o' ? 8 : hex ? 16 : 10;
    // Letters in the case of the conversion's own letter.
    const char letterCase = c.type == 'X' ? 0 : 0x20;
    // An explicit precision of 0 prints no digit for the value 0.
    if (magnitude != 0 || c.precision != 0) {
      do {
        const uint32_t digit = magnitude % base;
        digits[count++] = digit < 10 ? char('0' + digit) : char(('A' - 10 + digit) | letterCase);
        magnitude /= base;
      } while (magnitude);
    }
    if (c.precision > count) leadingZeros = c.precision - count;
    // "#" with "o" makes the first digit a 0.
    if (c.type == 'o' && (c.flags & kAlternate) && leadingZeros == 0 &&
        (count == 0 || digits[count - 1] != '0'))
      leadingZeros = 1;
    if ((c.flags & kAlternate) && value != 0 && hex) {
      prefix[prefixLength++] = '0';
      prefix[prefixLength++] = c.type;
    }
    // A precision or left alignment overrides the "0" flag.
    padWithZeros = (c.flags & kZeroPad) && !(c.flags & kLeft) && c.precision < 0;
  }
  const int32_t padding = c.width - prefixLength - leadingZeros - count;
  if (!(c.flags & kLeft) && !padWithZeros) out->Repeat(' ', padding);
  for (int32_t i = 0; i < prefixLength; ++i) out->Put(prefix[i]);
  if (padWithZeros) out->Repeat('0', padding);
  out->Repeat('0', leadingZeros);
  while (count > 0) out->Put(digits[--count]);
  if (c.flags & kLeft) out->Repeat(' ', padding);
}

}  // namespace

bool FormatInteger(char* out, const char* format, int32_t value) {
  Output output{out, 0};
  const char* p = CopyLiteral(format, &output);
  Conversion conversion;
  // Exactly one conversion: one here, and none in the rest.
  bool accepted = *p == '%' && (++p, ParseConversion(&p, &conversion));
  if (accepted) {
    PutInteger(conversion, value, &output);
    p = CopyLiteral(p, &output);
    accepted = *p == 0;
  }
  if (!accepted) output.length = 0;
  out[output.length] = 0;
  return accepted;
}

}  // namespace kiln
