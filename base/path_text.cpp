#include "base/path_text.h"

namespace kiln {

namespace {

constexpr int kTextLimit = 8192;

// None: every byte is a character of its own.
LeadByteTest CurrentLeadByteTest;

// The eight characters a file name can't hold besides control characters;
// the backslash stays because it separates the elements.
bool IsReservedPathChar(uint8_t c) {
  return c == '*' || c == '?' || c == '|' || c == '<' || c == '>' || c == '/' || c == '"' ||
         c == ':';
}

// Compares `count` bytes character by character: single-byte characters
// with ASCII letters folded, double-byte characters exactly, so that a
// trail byte that happens to be a letter is never folded.
bool EqualNoCase(const char* a, const char* b, int count) {
  int i = 0;
  while (i < count) {
    if (IsLeadByte(static_cast<uint8_t>(a[i])) && i + 1 < count) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      i += 2;
    } else {
      if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
      ++i;
    }
  }
  return true;
}

}  // namespace

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

int32_t TextLength(const char* text) {
  int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

int32_t BoundedLength(const char* text, int32_t limit) {
  int32_t n = 0;
  while (n < limit && text[n]) ++n;
  return n;
}

void SetLeadByteTest(LeadByteTest test) { CurrentLeadByteTest = test; }

bool IsLeadByte(uint8_t byte) { return CurrentLeadByteTest && CurrentLeadByteTest(byte); }

char* CharNext(const char* p) {
  if (*p == 0) return const_cast<char*>(p);
  if (IsLeadByte(static_cast<uint8_t>(*p)) && p[1] != 0) return const_cast<char*>(p + 2);
  return const_cast<char*>(p + 1);
}

// Bytes before `p` that all pass the lead-byte test pair up from the last
// byte that doesn't, which is a character boundary; an odd run means the
// byte before `p` is the trail of a pair.
char* CharPrev(const char* start, const char* p) {
  if (p <= start) return const_cast<char*>(start);
  const char* last = p - 1;
  const char* run = last;
  while (run > start && IsLeadByte(static_cast<uint8_t>(run[-1]))) --run;
  return const_cast<char*>(((last - run) & 1) ? last - 1 : last);
}

char* FindChar(const char* text, char byte) {
  while (*text && *text != byte) text = CharNext(text);
  return const_cast<char*>(text);
}

int IsAbsolutePath(const char* path) {
  if (path[0] == '\\' && path[1] == '\\') return 1;
  uint8_t letter = static_cast<uint8_t>(path[0]) | 0x20;
  return (letter >= 'a' && letter <= 'z' && path[1] == ':') ? 1 : 0;
}

char* SkipRoot(char* path) {
  if (*path) {
    char* second = CharNext(path);
    if (second[0] == ':' && second[1] == '\\') return second + 2;
  }
  if (path[0] == '\\' && path[1] == '\\') {
    char* p = FindChar(path + 2, '\\');  // end of the server name
    if (*p == 0) return nullptr;
    p = FindChar(p + 1, '\\');  // end of the share name
    if (*p == 0) return nullptr;
    return p + 1;
  }
  return nullptr;
}

void CopyBytes(void* destination, const void* source, int32_t count) {
  char* d = static_cast<char*>(destination);
  const char* s = static_cast<const char*>(source);
  for (int32_t i = 0; i < count; ++i) d[i] = s[i];
}

void CleanPath(char* path) {
  char* p = path;
  if (p[0] == '\\' && p[1] == '\\' && p[2] == '?' && p[3] == '\\') p += 4;
  if (*p && IsAbsolutePath(p)) p += 2;
  char* const work = p;

  char* out = work;
  while (*p) {
    char* next = CharNext(p);
    uint8_t c = static_cast<uint8_t>(*p);
    if (c > 31 && !IsReservedPathChar(c)) {
      while (p < next) *out++ = *p++;
    }
    p = next;
  }
  *out = 0;

  while (out > work) {
    char* last = CharPrev(work, out);
    if (*last != ' ' && *last != '\\') break;
    *last = 0;
    out = last;
  }
}

char* AddBackslash(char* path) {
  int n = TextLength(path);
  if (n > 0 && *CharPrev(path, path + n) == '\\') return path;
  if (n < kTextLimit - 1) {
    path[n] = '\\';
    path[n + 1] = 0;
  }
  return path;
}

char* CutLastElement(char* path) {
  char* p = path + TextLength(path);
  if (p == path) return p;  // empty: the tail is the empty text itself
  do {
    p = CharPrev(path, p);
  } while (p > path && *p != '\\');
  *p = 0;
  return p + 1;
}

char* CopyString(char* destination, const char* source) {
  int i = 0;
  for (; i < kTextLimit - 1 && source[i]; ++i) destination[i] = source[i];
  destination[i] = 0;
  return destination;
}

uint64_t DivideU64(uint64_t dividend, uint32_t divisor, uint32_t* remainder) {
  uint64_t quotient = 0, rest = 0;
  for (int bit = 63; bit >= 0; --bit) {
    rest = rest << 1 | ((dividend >> bit) & 1);
    quotient <<= 1;
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= 1;
    }
  }
  *remainder = uint32_t(rest);
  return quotient;
}

namespace {

// A tenth of `value` and, in `digit`, the remainder: 32-bit values by the
// processor's own division, 64-bit ones by DivideU64.
uint32_t Tenth(uint32_t value, uint32_t* digit) {
  *digit = value % 10;
  return value / 10;
}

uint64_t Tenth(uint64_t value, uint32_t* digit) { return DivideU64(value, 10, digit); }

template <typename Unsigned>
int WriteDecimal(char* output, Unsigned magnitude, bool negative) {
  char digits[20];
  int n = 0;
  do {
    uint32_t digit;
    magnitude = Tenth(magnitude, &digit);
    digits[n++] = static_cast<char>('0' + digit);
  } while (magnitude);
  int written = 0;
  if (negative) output[written++] = '-';
  while (n) output[written++] = digits[--n];
  output[written] = 0;
  return written;
}

}  // namespace

int FormatInt64(char* output, int64_t value) {
  const uint64_t magnitude = uint64_t(value);
  return WriteDecimal(output, value < 0 ? uint64_t(0) - magnitude : magnitude, value < 0);
}

// Apart from FormatInt64, so that the 32-bit build writes the runtime's
// numbers without 64-bit arithmetic (and every build runs the code the
// 32-bit one ships).
int FormatInt(char* output, int32_t value) {
  const uint32_t magnitude = uint32_t(value);
  return WriteDecimal(output, value < 0 ? 0u - magnitude : magnitude, value < 0);
}

char* FindSubstringNoCase(char* text, const char* needle) {
  int n = TextLength(needle);
  int remaining = TextLength(text);
  for (char* p = text; remaining >= n;) {
    if (EqualNoCase(p, needle, n)) return p;
    if (*p == 0) break;
    char* next = CharNext(p);
    remaining -= static_cast<int>(next - p);
    p = next;
  }
  return nullptr;
}

}  // namespace kiln
