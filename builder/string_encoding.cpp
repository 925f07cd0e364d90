/*
 * Translates the builder's text syntax into the encoded strings of the script image, and back
 * again for display. EncodeText runs one Encoder over the text: Run copies plain bytes, escapes
 * the high ones and hands each dollar sign to Dollar, which picks the form from the next
 * character. DescribeEncoded goes the other way through the same two tables, kNamedVariables and
 * kNamedFolders, so an entry added there serves both directions. Names in $(name) come from a
 * thread-local map, so a LanguageNamesScope has to be alive on the same thread when EncodeText is
 * called.
 */
#include "builder/string_encoding.h"

#include <stdint.h>

#include "builder/text_chars.h"
#include "format/script_image.h"

namespace kiln::builder {

namespace {
// The names EncodeText resolves $(name) with, set by LanguageNamesScope.
thread_local const LanguageNames* gLanguageNames = nullptr;
}  // namespace

// Only the pointer is kept, so the map has to outlive the scope. Scopes may nest on one thread;
// each puts back what it replaced, so they have to end in the reverse order of their creation.
LanguageNamesScope::LanguageNamesScope(const LanguageNames* names) : previous_(gLanguageNames) {
  gLanguageNames = names;
}
LanguageNamesScope::~LanguageNamesScope() { gLanguageNames = previous_; }

namespace {

struct NamedVariableCode {
  const char* name;
  int variable;
};

// Names match exactly, case included. Named searches this table before the folders, so a name put
// in both would always mean the variable.
constexpr NamedVariableCode kNamedVariables[] = {
    {"CMDLINE", VAR_COMMAND_LINE},     {"INSTDIR", VAR_INSTALL_DIR},  {"OUTDIR", VAR_OUTPUT_DIR},
    {"EXEDIR", VAR_EXE_DIR},           {"LANGUAGE", VAR_LANGUAGE},    {"TEMP", VAR_TEMP},
    {"PLUGINSDIR", VAR_PLUGINS_DIR},   {"EXEPATH", VAR_EXE_PATH},     {"EXEFILE", VAR_EXE_FILE},
    {"HWNDPARENT", VAR_PARENT_WINDOW}, {"CLICKTEXT", VAR_CLICK_TEXT},
};

// Shell folders by name: the current user's folder (CSIDL b1) and the
// all-users one (b2), which an all-users install prefers; where a folder
// has no all-users variant b2 repeats b1. b2 of 0x1A would append the
// Quick Launch folder, which only QUICKLAUNCH wants.
struct NamedFolder {
  const char* name;
  uint8_t b1;
  uint8_t b2;
};

// NamedFolderName searches by the byte pair, so two rows with the same pair would both display as
// the first. The numbers in the last two rows must equal the offsets in kRegistryFolderStrings:
// "ProgramFilesDir" starts at 1 and takes 15 bytes and a zero, which puts "CommonFilesDir" at 17;
// their default texts stand at 32 and 36.
constexpr NamedFolder kNamedFolders[] = {
    {"SYSDIR", FOLDER_SYSTEM_DIR, FOLDER_SYSTEM_DIR},
    {"WINDIR", FOLDER_WINDOWS_DIR, FOLDER_WINDOWS_DIR},
    {"PROGRAMFILES", 0x26, 0x26},  // CSIDL_PROGRAM_FILES
    {"COMMONFILES", 0x2B, 0x2B},   // CSIDL_PROGRAM_FILES_COMMON
    {"SMPROGRAMS", 0x02, 0x17},    // CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS
    {"STARTMENU", 0x0B, 0x16},     // CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU
    {"SMSTARTUP", 0x07, 0x18},     // CSIDL_STARTUP, CSIDL_COMMON_STARTUP
    {"DESKTOP", 0x10, 0x19},       // CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY
    {"DOCUMENTS", 0x05, 0x2E},     // CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS
    {"APPDATA", 0x1A, 0x23},       // CSIDL_APPDATA, CSIDL_COMMON_APPDATA
    {"LOCALAPPDATA", 0x1C, 0x1C},  // CSIDL_LOCAL_APPDATA
    {"FONTS", 0x14, 0x14},         // CSIDL_FONTS
    {"QUICKLAUNCH", 0x1A, 0x1A},   // the user's application data + Quick Launch
    // Read from the 64-bit registry view, falling back on the 32-bit
    // folders: value name and default text at the offsets reserved for
    // them (kRegistryFolderStrings).
    {"PROGRAMFILES64", FOLDER_REGISTRY_BIT | FOLDER_REGISTRY_64_BIT | 1, 32},
    {"COMMONFILES64", FOLDER_REGISTRY_BIT | FOLDER_REGISTRY_64_BIT | 17, 36},
};

// Lets Dollar decide whether digits behind a name belong to it.
bool NamedFolderCode(std::string_view name) {
  for (const NamedFolder& folder : kNamedFolders)
    if (name == folder.name) return true;
  return false;
}

// Both bytes have to match: 0x1A with 0x23 is APPDATA, but 0x1A with 0x1A is QUICKLAUNCH. Null
// means that no name stands for the pair.
const char* NamedFolderName(uint8_t b1, uint8_t b2) {
  for (const NamedFolder& folder : kNamedFolders)
    if (folder.b1 == b1 && folder.b2 == b2) return folder.name;
  return nullptr;
}

// Makes a single pass in which pos_ only moves forward. The text is a view, so the caller's bytes
// must live until Run returns, and Run moves the result out, so an Encoder is good for one Run.
class Encoder {
 public:
  explicit Encoder(std::string_view text) : text_(text) {}

  EncodedText Run() {
    while (pos_ < text_.size()) {
      const size_t start = pos_;
      const uint8_t c = static_cast<uint8_t>(text_[pos_++]);
      if (c == 0) throw StringSyntaxError(start + 1, "a text cannot hold a zero byte");
      // The reader takes bytes 252 to 255 as the start of a code, so a literal one goes behind the
      // escape byte: 0xFD in the text becomes 0xFC 0xFD.
      if (c >= STR_ESCAPE) {
        Put(STR_ESCAPE);
        Put(c);
      } else if (c != '$') {
        Put(c);
      } else {
        // pos_ already stands behind the dollar sign; `start` still names it, for the column in
        // error messages.
        Dollar(start);
      }
    }
    return std::move(out_);
  }

 private:
  // `at` counts from 0 and the reported column from 1. The parsers of a code pass the place of its
  // dollar sign, not the place where parsing stopped.
  [[noreturn]] void Fail(size_t at, const std::string& message) const {
    throw StringSyntaxError(at + 1, message);
  }

  void Put(uint8_t byte) { out_.bytes.push_back(static_cast<char>(byte)); }

  // For n = 300 the low half is 44 and the high half 2, so the operands are 0xAC and 0x82;
  // DescribeEncoded gets back 2 * 128 + 44 = 300. Numbers above 0x3FFF would lose their top bits,
  // so callers check the range first.
  void PutSplit(uint8_t code, int n) {
    Put(code);
    Put(static_cast<uint8_t>((n & 0x7F) | 0x80));
    Put(static_cast<uint8_t>(((n >> 7) & 0x7F) | 0x80));
  }

  bool At(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  void Expect(const char* literal, size_t codeStart, const char* form) {
    for (const char* p = literal; *p; ++p) {
      if (!At(*p)) Fail(codeStart, std::string("malformed code: expected ") + form);
      ++pos_;
    }
  }

  // A decimal or 0x-prefixed hexadecimal number, at most `limit`.
  long Number(size_t codeStart, long limit, const char* form) {
    // Both loops stop once the value passes `limit`, long before a long could overflow; the digits
    // left unread do not matter, since the check at the end then throws. A leading 0 without x is
    // plain decimal: 010 is 10.
    long value = 0;
    size_t digits = 0;
    if (At('0') && pos_ + 1 < text_.size() && (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
      pos_ += 2;
      for (; pos_ < text_.size() && HexValue(text_[pos_]) >= 0; ++pos_, ++digits) {
        value = value * 16 + HexValue(text_[pos_]);
        if (value > limit) break;
      }
    } else {
      for (; pos_ < text_.size() && IsDigit(text_[pos_]); ++pos_, ++digits) {
        value = value * 10 + (text_[pos_] - '0');
        if (value > limit) break;
      }
    }
    // Also reached by "0x" with no hexadecimal digit behind it.
    if (digits == 0) Fail(codeStart, std::string("malformed code: expected ") + form);
    if (value > limit) {
      Fail(codeStart, std::string("number in ") + form + " exceeds " + std::to_string(limit));
    }
    return value;
  }

  void Variable(size_t codeStart, long n) {
    if (n >= VAR_COUNT) {
      Fail(codeStart, "variable $" + std::to_string(n) + " does not exist (only $0 to $39)");
    }
    PutSplit(STR_VARIABLE, static_cast<int>(n));
  }

  void Named(size_t codeStart, std::string_view name) {
    for (const NamedVariableCode& code : kNamedVariables) {
      if (name != code.name) continue;
      PutSplit(STR_VARIABLE, code.variable);
      return;
    }
    for (const NamedFolder& folder : kNamedFolders) {
      if (name != folder.name) continue;
      Put(STR_FOLDER);
      Put(folder.b1);
      Put(folder.b2);
      return;
    }
    Fail(codeStart, "unknown name $" + std::string(name) + " (write $$ for a dollar sign)");
  }

  // $(name): the number the language tables gave the name.
  long NamedLanguageString(size_t codeStart) {
    // pos_ stands behind the opening parenthesis. Digits may be part of a name here, unlike in
    // $NAME, because the closing parenthesis marks the end.
    size_t end = pos_;
    while (end < text_.size() && (IsNameChar(text_[end]) || IsDigit(text_[end]))) ++end;
    const std::string_view name = text_.substr(pos_, end - pos_);
    if (end >= text_.size() || text_[end] != ')')
      Fail(codeStart, "malformed code: expected $(name) or $(L:n)");
    pos_ = end + 1;
    // Without a scope `found` is an empty iterator that must not be compared, so the test below
    // asks for the map first. The map's std::less<> lets find take the view without building a
    // string.
    const auto found =
        gLanguageNames ? gLanguageNames->find(name) : LanguageNames::const_iterator();
    if (!gLanguageNames || found == gLanguageNames->end())
      Fail(codeStart, "no language table names a string \"" + std::string(name) + "\"");
    return found->second;
  }

  void Dollar(size_t codeStart) {
    if (pos_ >= text_.size()) Fail(codeStart, "lone '$' at the end (write $$ for a dollar sign)");
    const char c = text_[pos_];
    if (c == '$') {
      ++pos_;
      Put('$');
    } else if (IsDigit(c)) {
      // Takes as many digits as follow, so $12 is variable 12 and ${1}2 is variable 1 before a
      // "2". The bound keeps n small: $12345 stops at 1234, which Variable refuses.
      long n = 0;
      while (pos_ < text_.size() && IsDigit(text_[pos_]) && n < 1000) {
        n = n * 10 + (text_[pos_++] - '0');
      }
      Variable(codeStart, n);
    } else if (IsNameChar(c)) {
      size_t end = pos_;
      while (end < text_.size() && IsNameChar(text_[end])) ++end;
      // Digits end a name ($0x, "$INSTDIR2"), except in the names that
      // have them.
      size_t digits = end;
      while (digits < text_.size() && IsDigit(text_[digits])) ++digits;
      // $PROGRAMFILES64 is in the folder table with its digits, so they join the name; INSTDIR2 is
      // not, so $INSTDIR2 is the variable followed by a literal "2".
      if (digits > end && NamedFolderCode(text_.substr(pos_, digits - pos_))) end = digits;
      std::string_view name = text_.substr(pos_, end - pos_);
      pos_ = end;
      Named(codeStart, name);
    } else if (c == '{') {
      ++pos_;
      size_t end = pos_;
      while (end < text_.size() && text_[end] != '}') ++end;
      if (end >= text_.size()) Fail(codeStart, "malformed code: '${' without '}'");
      std::string_view inner = text_.substr(pos_, end - pos_);
      // A leading digit means a number, so ${0x1F} is variable 31. Number reads from text_ and
      // stops at the first character that is no digit; pos_ short of `end` therefore reveals
      // something extra, as in ${5a}. An empty ${} goes to Named and is refused there.
      if (!inner.empty() && IsDigit(inner[0])) {
        long n = Number(codeStart, 1000, "${n}");
        if (pos_ != end) Fail(codeStart, "malformed code: expected ${n}");
        Variable(codeStart, n);
      } else {
        Named(codeStart, inner);
      }
      pos_ = end + 1;
    } else if (c == '(') {
      ++pos_;
      long n = 0;
      // "L:" decides for the numbered form; a name that merely begins with L, such as $(License),
      // is still looked up. Anything that cannot begin a name falls to Expect, which reports the
      // malformed code.
      if (text_.compare(pos_, 2, "L:") != 0 && pos_ < text_.size() && IsNameChar(text_[pos_])) {
        n = NamedLanguageString(codeStart);
      } else {
        Expect("L:", codeStart, "$(L:n)");
        n = Number(codeStart, kMaxLanguageStringNumber, "$(L:n)");
        Expect(")", codeStart, "$(L:n)");
      }
      PutSplit(STR_LANGUAGE, static_cast<int>(n));
      // Covers named strings as well as numbered ones, so the caller can compare one number with
      // the strings that exist.
      if (n > out_.highestLanguageString) out_.highestLanguageString = static_cast<int>(n);
    } else if (c == '[') {
      ++pos_;
      Expect("F:", codeStart, "$[F:b1,b2]");
      long b1 = Number(codeStart, 255, "$[F:b1,b2]");
      Expect(",", codeStart, "$[F:b1,b2]");
      long b2 = Number(codeStart, 255, "$[F:b1,b2]");
      Expect("]", codeStart, "$[F:b1,b2]");
      // PutSplit sets bit 7 in its operands, but folder bytes go out as they are, so a zero has to
      // be stopped here.
      if (b1 == 0 || b2 == 0) {
        Fail(codeStart,
             "folder code with a zero byte: the reader would take it as the end of the text");
      }
      Put(STR_FOLDER);
      Put(static_cast<uint8_t>(b1));
      Put(static_cast<uint8_t>(b2));
    } else {
      Fail(codeStart, std::string("unknown code after '$' (write $$ for a dollar sign)"));
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  EncodedText out_;
};

}  // namespace

// what() carries the column and the message together, while detail_ keeps the message alone.
StringSyntaxError::StringSyntaxError(size_t column, const std::string& message)
    : std::runtime_error("column " + std::to_string(column) + ": " + message),
      column_(column),
      detail_(message) {}

EncodedText EncodeText(std::string_view text) { return Encoder(text).Run(); }

std::string DescribeEncoded(std::string_view encoded) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < encoded.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(encoded[i]);
    if (c >= STR_ESCAPE) {
      // The escape byte has one operand, the literal byte; the other three codes have two.
      const size_t operands = c == STR_ESCAPE ? 1 : 2;
      // Checked before the operands are read, so a code cut off at the end never reads past the
      // view.
      if (i + operands >= encoded.size()) {
        out += "$<cut>";
        break;
      }
      const uint8_t b1 = static_cast<uint8_t>(encoded[i + 1]);
      const uint8_t b2 = operands == 2 ? static_cast<uint8_t>(encoded[i + 2]) : 0;
      i += operands;
      // Reverses PutSplit. It means something only for variables and language strings; folder
      // bytes are used whole below.
      const int n = (b2 & 0x7F) * 128 + (b1 & 0x7F);
      if (c == STR_ESCAPE) {
        out.push_back(static_cast<char>(b1));
      } else if (c == STR_VARIABLE) {
        const char* name = NamedVariable(n);
        // Braces keep a following letter from joining the name.
        const bool joins = i + 1 < encoded.size() && IsNameChar(encoded[i + 1]);
        // INSTDIR followed by the letter x has to show as ${INSTDIR}x, since $INSTDIRx would read
        // as another name. A variable without a name shows its number, always in braces.
        if (name && !joins) {
          out += std::string("$") + name;
        } else {
          out += "${" + (name ? std::string(name) : std::to_string(n)) + "}";
        }
      } else if (c == STR_LANGUAGE) {
        out += "$(L:" + std::to_string(n) + ")";
      } else if (const char* folder = NamedFolderName(b1, b2);
                 folder && !(i + 1 < encoded.size() && IsNameChar(encoded[i + 1]))) {
        // "${PROGRAMFILES}64": braces where the digits after the name
        // would make another name.
        const bool joins = i + 1 < encoded.size() && IsDigit(encoded[i + 1]);
        out += joins ? std::string("${") + folder + "}" : std::string("$") + folder;
      } else {
        // Taken by pairs that have no name, and also by a named folder with a name character right
        // behind it: 0x10, 0x19 before an "x" shows as $[F:16,25]x.
        out += "$[F:" + std::to_string(b1) + "," + std::to_string(b2) + "]";
      }
    } else if (c == '$') {
      out += "$$";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

int NamedVariableIndex(std::string_view name) {
  for (const NamedVariableCode& code : kNamedVariables) {
    if (name == code.name) return code.variable;
  }
  return -1;
}

// Refuses negative numbers, so the -1 of NamedVariableIndex gives null.
const char* NamedVariable(int index) {
  for (const NamedVariableCode& code : kNamedVariables) {
    if (index >= 0 && code.variable == index) return code.name;
  }
  return nullptr;
}

}  // namespace kiln::builder
