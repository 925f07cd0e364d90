#include "script/int_format.h"

#include "format/script_image.h"

namespace kiln {

namespace {

struct Conversion {
  bool left;       // "-"
  bool plus;       // "+"
  bool space;      // " "
  bool alternate;  // "#"
  bool zeroPad;    // "0"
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
  *conversion = Conversion{false, false, false, false, false, 0, -1, 0};
  for (;; ++*p) {
    char c = **p;
    if (c == '-') {
      conversion->left = true;
    } else if (c == '+') {
      conversion->plus = true;
    } else if (c == ' ') {
      conversion->space = true;
    } else if (c == '#') {
      conversion->alternate = true;
    } else if (c == '0') {
      conversion->zeroPad = true;
    } else {
      break;
    }
  }
  conversion->width = ReadNumber(p);
  if (**p == '.') {
    ++*p;
    conversion->precision = ReadNumber(p);
  }
  char type = *(*p)++;
  switch (type) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'c':
      conversion->type = type;
      return true;
    default:
      return false;
  }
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
  if (c.type == 'c') {
    // No sign, prefix, precision or zero padding for a character.
    if (!c.left) out->Repeat(' ', c.width - 1);
    out->Put(char(uint8_t(value)));
    if (c.left) out->Repeat(' ', c.width - 1);
    return;
  }
  bool isSigned = c.type == 'd' || c.type == 'i';
  char sign = 0;
  uint32_t magnitude = uint32_t(value);
  if (isSigned) {
    if (value < 0) {
      sign = '-';
      magnitude = 0u - magnitude;
    } else if (c.plus) {
      sign = '+';
    } else if (c.space) {
      sign = ' ';
    }
  }
  uint32_t base = c.type == 'o' ? 8 : (c.type == 'x' || c.type == 'X') ? 16 : 10;
  const char* digitSet = c.type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";

  char digits[12];  // least significant first
  int32_t count = 0;
  // An explicit precision of 0 prints no digit for the value 0.
  if (magnitude != 0 || c.precision != 0) {
    do {
      digits[count++] = digitSet[magnitude % base];
      magnitude /= base;
    } while (magnitude);
  }
  int32_t leadingZeros = c.precision > count ? c.precision - count : 0;
  // "#" with "o" makes the first digit a 0.
  if (c.type == 'o' && c.alternate && leadingZeros == 0 && (count == 0 || digits[count - 1] != '0'))
    leadingZeros = 1;
  const char* prefix = "";
  if (c.alternate && value != 0 && base == 16) prefix = c.type == 'X' ? "0X" : "0x";
  int32_t prefixLength = prefix[0] ? 2 : 0;

  int32_t body = (sign ? 1 : 0) + prefixLength + leadingZeros + count;
  int32_t padding = c.width > body ? c.width - body : 0;
  // A precision or left alignment overrides the "0" flag.
  bool padWithZeros = c.zeroPad && !c.left && c.precision < 0;
  if (!c.left && !padWithZeros) out->Repeat(' ', padding);
  if (sign) out->Put(sign);
  for (const char* q = prefix; *q; ++q) out->Put(*q);
  if (padWithZeros) out->Repeat('0', padding);
  out->Repeat('0', leadingZeros);
  while (count > 0) out->Put(digits[--count]);
  if (c.left) out->Repeat(' ', padding);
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
