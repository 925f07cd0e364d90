#include "builder/assembler.h"

#include <stddef.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "builder/operations.h"
#include "builder/string_encoding.h"
#include "builder/text_chars.h"
#include "format/operand_values.h"
#include "format/script_image.h"

namespace kiln::builder {

namespace {

enum class TokenType { kString, kNumber, kDollar, kLanguage, kWord, kLabel, kComma };

struct Token {
  TokenType type;
  std::string text;  // as written; a string's body between the quotes
  size_t column;     // 1-based
  int64_t number = 0;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }
// '|' joins named constants into one operand: MB_YESNO|SILENT_IDNO.
bool IsWordChar(char c) { return IsNameChar(c) || IsDigit(c) || c == '.' || c == '|'; }
bool EndsToken(char c) { return IsSpace(c) || c == ',' || c == ';' || c == '#'; }

// A literal's text and, for each of its bytes, the 0-based position in the
// body it came from (so errors of the text syntax point into the source).
struct Literal {
  std::string text;
  std::vector<size_t> origin;
};

Literal ReadLiteral(std::string_view body) {
  Literal out;
  auto put = [&out](char c, size_t at) {
    out.text.push_back(c);
    out.origin.push_back(at);
  };
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '$') {
      put(body[i], i);
      continue;
    }
    if (i + 1 >= body.size())
      throw AssemblyError(0, i + 1, "lone '$' (write $$ for a dollar sign)");
    const char next = body[i + 1];
    if (next == '"') {
      put('"', i);
      ++i;
    } else if (next == '\\') {
      if (i + 2 >= body.size()) throw AssemblyError(0, i + 1, "'$\\' without n, r, t or xNN");
      int byte = -1;
      size_t length = 3;
      switch (body[i + 2]) {
        case 'n':
          byte = '\n';
          break;
        case 'r':
          byte = '\r';
          break;
        case 't':
          byte = '\t';
          break;
        case 'x':
          if (i + 4 < body.size() && HexValue(body[i + 3]) >= 0 && HexValue(body[i + 4]) >= 0) {
            byte = HexValue(body[i + 3]) * 16 + HexValue(body[i + 4]);
            length = 5;
          }
          break;
        default:
          break;
      }
      if (byte < 0) throw AssemblyError(0, i + 1, "expected $\\n, $\\r, $\\t or $\\xNN");
      if (byte == 0) throw AssemblyError(0, i + 1, "a text cannot hold a zero byte");
      // The byte stands for itself; a dollar sign must not start a code.
      if (byte == '$') put('$', i);
      put(static_cast<char>(byte), i);
      i += length - 1;
    } else {
      // Every other code belongs to the text syntax; keep the pair together
      // so "$$" never leaves a '$' that escapes the following character.
      put('$', i);
      put(next, i + 1);
      ++i;
    }
  }
  return out;
}

int64_t ParseNumber(std::string_view text, bool& ok) {
  ok = false;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  int base = 10;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return 0;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = HexValue(text[i]);
    if (digit < 0 || digit >= base) return 0;
    value = value * base + digit;
    if (value > 0xFFFFFFFFll) return 0;
  }
  value = negative ? -value : value;
  if (value < INT32_MIN) return 0;
  ok = true;
  return value;
}

class Assembler {
 public:
  Assembler(ScriptBuilder& script, const AssemblyOptions& options)
      : script_(script), options_(options), labels_(options.labels ? *options.labels : own_) {}

  Assembly Run(std::string_view source) {
    size_t start = 0;
    while (start <= source.size()) {
      size_t end = source.find('\n', start);
      if (end == std::string_view::npos) end = source.size();
      ++line_;
      Line(source.substr(start, end - start));
      start = end + 1;
    }
    if (!pending_.empty()) {
      const Token& label = pending_.front();
      Fail(label.column,
           "label \"" + label.text + "\" names no instruction: the code ends after it");
    }
    for (const Use& use : uses_) {
      if (labels_.bound.count(use.name) == 0)
        throw AssemblyError(use.line, use.column, "unknown label \"" + use.name + "\"");
    }
    for (const std::string& name : defined_)
      result_.labels[name] = script_.LabelIndex(labels_.ids.at(name));
    return std::move(result_);
  }

 private:
  struct Use {
    std::string name;
    size_t line;
    size_t column;
  };

  [[noreturn]] void Fail(size_t column, const std::string& detail) const {
    throw AssemblyError(line_, column, detail);
  }

  std::vector<Token> Tokenize(std::string_view text) const {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < text.size()) {
      const char c = text[i];
      const size_t column = i + 1;
      if (IsSpace(c)) {
        ++i;
        continue;
      }
      if (c == ';' || c == '#') break;
      if (c == ',') {
        tokens.push_back({TokenType::kComma, ",", column});
        ++i;
        continue;
      }
      size_t end = i + 1;
      Token token{TokenType::kWord, "", column};
      if (c == '"') {
        while (end < text.size() && text[end] != '"') end += text[end] == '$' ? 2 : 1;
        if (end >= text.size()) Fail(column, "the string has no closing quote on this line");
        token.type = TokenType::kString;
        token.text = std::string(text.substr(i + 1, end - i - 1));
        ++end;
      } else if (c == '$') {
        const char open = end < text.size() ? text[end] : '\0';
        const char close = open == '{' ? '}' : open == '(' ? ')' : open == '[' ? ']' : '\0';
        if (close) {
          while (end < text.size() && text[end] != close) ++end;
          if (end >= text.size())
            Fail(column, std::string("'$") + open + "' without '" + close + "'");
          ++end;
        } else {
          while (end < text.size() && (IsNameChar(text[end]) || IsDigit(text[end]))) ++end;
        }
        token.type = TokenType::kDollar;
        token.text = std::string(text.substr(i, end - i));
      } else if (IsDigit(c) || (c == '-' && end < text.size() && IsDigit(text[end]))) {
        while (end < text.size() && (IsNameChar(text[end]) || IsDigit(text[end]))) ++end;
        token.type = TokenType::kNumber;
        token.text = std::string(text.substr(i, end - i));
        bool ok = false;
        token.number = ParseNumber(token.text, ok);
        if (!ok) {
          Fail(column,
               "bad number " + token.text + ": expected a decimal or 0x number that fits 32 bits");
        }
      } else if (IsNameChar(c) || c == '.') {
        while (end < text.size() && IsWordChar(text[end])) ++end;
        token.text = std::string(text.substr(i, end - i));
        if (end < text.size() && text[end] == ':') {
          ++end;
          if (token.text == "L" && end < text.size() && IsDigit(text[end])) {
            while (end < text.size() && IsDigit(text[end])) ++end;
            token.type = TokenType::kLanguage;
            bool ok = false;
            token.number = ParseNumber(text.substr(i + 2, end - i - 2), ok);
            if (!ok || token.number > kMaxLanguageStringNumber) {
              Fail(column,
                   "language string number above " + std::to_string(kMaxLanguageStringNumber));
            }
            token.text = std::string(text.substr(i, end - i));
          } else {
            token.type = TokenType::kLabel;
          }
        }
      } else {
        Fail(column, std::string("unexpected character '") + c + "'");
      }
      if (end < text.size() && !EndsToken(text[end])) {
        Fail(end + 1, std::string("unexpected '") + text[end] + "' after " + token.text);
      }
      tokens.push_back(std::move(token));
      i = end;
    }
    return tokens;
  }

  void Line(std::string_view text) {
    std::vector<Token> tokens = Tokenize(text);
    size_t i = 0;
    for (; i < tokens.size() && tokens[i].type == TokenType::kLabel; ++i) DefineLabel(tokens[i]);
    if (i == tokens.size()) return;
    const Token& head = tokens[i];
    if (head.type != TokenType::kWord) Fail(head.column, "expected an operation name or a label");
    std::vector<Token> operands;
    bool wantOperand = true;
    for (++i; i < tokens.size(); ++i) {
      const Token& token = tokens[i];
      if (token.type == TokenType::kComma) {
        if (wantOperand) Fail(token.column, "a comma without an operand before it");
        wantOperand = true;
        continue;
      }
      if (token.type == TokenType::kLabel) {
        Fail(token.column, "a label (\"" + token.text + ":\") must start the line");
      }
      operands.push_back(token);
      wantOperand = false;
    }
    if (wantOperand && !operands.empty())
      Fail(tokens.back().column, "a comma without an operand after it");
    if (head.text == ".raw" || head.text == ".RAW") {
      Raw(head, operands);
    } else {
      const OperationInfo* operation = FindOperation(head.text);
      if (!operation) {
        Fail(head.column, "unknown operation \"" + head.text +
                              "\": expected a name from format/opcodes.def such as strcmp or "
                              "OP_STRCMP");
      }
      Emit(*operation, operands);
    }
    pending_.clear();
  }

  void DefineLabel(const Token& token) {
    if (token.text == "next" || token.text[0] == '.') {
      Fail(token.column, "\"" + token.text + "\" cannot be a label name");
    }
    if (!labels_.Define(token.text, script_))
      Fail(token.column, "label \"" + token.text + "\" defined twice");
    defined_.push_back(token.text);
    pending_.push_back(token);
  }

  void Raw(const Token& head, const std::vector<Token>& operands) {
    if (operands.empty() || operands.size() > 1 + kParamCount) {
      Fail(head.column, ".raw takes the opcode and up to six parameters, all numbers");
    }
    std::vector<Arg> args;
    for (const Token& token : operands) {
      if (token.type != TokenType::kNumber) Fail(token.column, ".raw takes plain numbers only");
      args.push_back(Arg(static_cast<int32_t>(static_cast<uint32_t>(token.number))));
    }
    const int32_t opcode = args.front().value();
    script_.Emit(opcode, std::vector<Arg>(args.begin() + 1, args.end()));
  }

  void Emit(const OperationInfo& operation, const std::vector<Token>& operands) {
    const std::string name = Mnemonic(operation);
    if (operands.size() > static_cast<size_t>(operation.operandCount)) {
      const Token& extra = operands[operation.operandCount];
      Fail(extra.column,
           operation.operandCount == 0
               ? name + " takes no operands"
               : name + " takes at most " + std::to_string(operation.operandCount) + " operands");
    }
    int32_t values[kParamCount] = {};
    std::vector<Arg> args(kParamCount, Arg(0));
    // The selectors of a MODAL parameter are plain numbers, so the other
    // parameters are encoded first and the MODAL ones see their values.
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t k = 0; k < operands.size(); ++k) {
        const bool modal = operation.kinds[k] == OPERAND_MODAL;
        if (modal != (pass == 1)) continue;
        const OperandKind kind = ParamKind(operation, static_cast<int>(k), values);
        args[k] = Operand(kind, operands[k], name + " p" + std::to_string(k));
        values[k] = args[k].value();
      }
    }
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(operands.size()), args.end());
    // A reboot instruction without its guard would stop the installer as
    // damaged; a bare `reboot` gets the guard the runtime expects.
    if (operation.number == OP_REBOOT && operands.empty())
      args.push_back(Arg(static_cast<int32_t>(kRebootGuard)));
    script_.Emit(operation.number, args);
  }

  // A RAW operand written as names joined by '|', each a constant of
  // format/operand_values.h or a number: their bits ORed.
  uint32_t NamedConstants(const Token& token, const std::string& prefix) {
    uint32_t bits = 0;
    size_t start = 0;
    while (start <= token.text.size()) {
      const size_t end = std::min(token.text.find('|', start), token.text.size());
      const std::string part = token.text.substr(start, end - start);
      bool known = false;
      for (const OperandValueName& named : kOperandValueNames) {
        if (part == named.name) {
          bits |= named.value;
          known = true;
        }
      }
      char* rest = nullptr;
      const unsigned long number = part.empty() ? 0 : std::strtoul(part.c_str(), &rest, 0);
      if (!known && !part.empty() && IsDigit(part[0]) && *rest == 0 && number <= UINT32_MAX) {
        bits |= static_cast<uint32_t>(number);
        known = true;
      }
      if (!known)
        Fail(token.column + start, prefix +
                                       "expected a number, a record name or constants such as "
                                       "MB_YESNO|SILENT_IDNO, not " +
                                       (part.empty() ? std::string("an empty name") : part));
      start = end + 1;
    }
    return bits;
  }

  Arg Operand(OperandKind kind, const Token& token, const std::string& where) {
    const std::string prefix = where + " (" + KindName(kind) + "): ";
    switch (kind) {
      case OPERAND_NONE:
      case OPERAND_RAW:
        if (kind == OPERAND_RAW && token.type == TokenType::kWord) {
          auto size = options_.recordSizes.find(token.text);
          if (size != options_.recordSizes.end()) return Arg(size->second);
          return Arg(static_cast<int32_t>(NamedConstants(token, prefix)));
        }
        if (token.type != TokenType::kNumber) {
          Fail(token.column, prefix + (kind == OPERAND_NONE ? "not read; write 0 or leave it out"
                                                            : "expected a number"));
        }
        return Value(token.number);
      case OPERAND_VAR:
      case OPERAND_OPTVAR:
        return Arg(Variable(token, kind == OPERAND_OPTVAR, prefix));
      case OPERAND_WORD: {
        int word = -1;
        if (token.type == TokenType::kNumber && token.number >= 0 && token.number < RF_WORD_COUNT)
          word = static_cast<int>(token.number);
        if (token.type == TokenType::kWord) word = FlagWordIndex(token.text);
        if (word < 0) {
          Fail(token.column, prefix + "bad flag word " + token.text +
                                 ": expected 0..15 or a name such as errorCount");
        }
        return Arg(word);
      }
      case OPERAND_ROOT: {
        uint32_t value = 0;
        if (token.type == TokenType::kNumber) return Value(token.number);
        if (token.type != TokenType::kWord || !RegistryRootValue(token.text, value)) {
          Fail(token.column, prefix +
                                 "expected HKCR, HKCU, HKLM, HKU, HKCC, SHCTX or a number, not " +
                                 token.text);
        }
        return Arg(static_cast<int32_t>(value));
      }
      case OPERAND_TARGET:
        if (token.type == TokenType::kNumber) return Value(token.number);
        if (token.type == TokenType::kDollar) {
          // A negative target reads the instruction number from a variable.
          return Arg(-1 - Variable(token, false, prefix));
        }
        if (token.type != TokenType::kWord) {
          Fail(token.column, prefix + "expected a label, next, a number or a $variable");
        }
        if (token.text == "next") return Arg(0);
        uses_.push_back({token.text, line_, token.column});
        return Arg::Target(labels_.Id(token.text, script_));
      case OPERAND_RECORD: {
        if (token.type == TokenType::kNumber) return Value(token.number);
        auto found = options_.records.find(token.text);
        if (token.type != TokenType::kWord || found == options_.records.end()) {
          Fail(token.column, prefix + "unknown record " + token.text +
                                 ": expected a record name or a record position");
        }
        return Arg(found->second);
      }
      case OPERAND_TEXT:
      case OPERAND_PATH:
      case OPERAND_INT:
      case OPERAND_STRREF:
      case OPERAND_MODAL:
        return Arg(Text(token, prefix));
    }
    Fail(token.column, prefix + "unknown parameter kind");
  }

  static Arg Value(int64_t number) {
    return Arg(static_cast<int32_t>(static_cast<uint32_t>(number)));
  }

  int32_t Variable(const Token& token, bool optional, const std::string& prefix) {
    int64_t index = -1;
    if (token.type == TokenType::kNumber) {
      // 0xFFFFFFFF is -1 here as everywhere.
      index = static_cast<int32_t>(static_cast<uint32_t>(token.number));
      if (optional && index < 0) return static_cast<int32_t>(index);
    } else if (token.type == TokenType::kWord) {
      if (optional && token.text == "none") return -1;
      index = NamedVariableIndex(token.text);
    } else if (token.type == TokenType::kDollar) {
      std::string_view name = std::string_view(token.text).substr(1);
      if (name.size() >= 2 && name.front() == '{' && name.back() == '}')
        name = name.substr(1, name.size() - 2);
      if (!name.empty() && IsDigit(name[0])) {
        bool ok = false;
        index = ParseNumber(name, ok);
        if (!ok || name.size() > 2) index = -1;
      } else {
        index = NamedVariableIndex(name);
      }
    }
    if (index < 0 || index >= VAR_COUNT) {
      Fail(token.column, prefix + "bad variable " + token.text +
                             ": expected $0..$39, a name such as $INSTDIR" +
                             (optional ? ", or none" : ""));
    }
    return static_cast<int32_t>(index);
  }

  int32_t Text(const Token& token, const std::string& prefix) {
    if (token.type == TokenType::kLanguage) {
      result_.languageUses.push_back({static_cast<int>(token.number), line_, token.column});
      return static_cast<int32_t>(-token.number - 1);
    }
    if (token.type == TokenType::kNumber || token.type == TokenType::kDollar) {
      try {
        return AddText(token.text, token.column);
      } catch (const StringSyntaxError& error) {
        Fail(token.column + error.column() - 1, prefix + error.detail());
      }
    }
    if (token.type != TokenType::kString) {
      std::string hint;
      if (token.type == TokenType::kWord && NamedVariableIndex(token.text) >= 0)
        hint = " (write $" + token.text + " for the variable's text)";
      Fail(token.column,
           prefix + "expected \"text\", a $variable, a number or L:n, not " + token.text + hint);
    }
    Literal literal;
    try {
      literal = ReadLiteral(token.text);
    } catch (const AssemblyError& error) {
      Fail(token.column + error.column(), prefix + error.detail());
    }
    try {
      return AddText(literal.text, token.column);
    } catch (const StringSyntaxError& error) {
      const size_t at =
          error.column() - 1 < literal.origin.size() ? literal.origin[error.column() - 1] : 0;
      Fail(token.column + 1 + at, prefix + error.detail());
    }
  }

  int32_t AddText(const std::string& text, size_t column) {
    int highest = -1;
    const int32_t ref = script_.AddString(text, &highest);
    if (highest >= 0) result_.languageUses.push_back({highest, line_, column});
    return ref;
  }

  ScriptBuilder& script_;
  const AssemblyOptions& options_;
  LabelTable own_;
  LabelTable& labels_;
  size_t line_ = 0;
  std::vector<Token> pending_;  // labels waiting for their instruction
  std::vector<std::string> defined_;
  std::vector<Use> uses_;
  Assembly result_;
};

}  // namespace

AssemblyError::AssemblyError(size_t line, size_t column, const std::string& detail)
    : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) +
                         ": " + detail),
      line_(line),
      column_(column),
      detail_(detail) {}

int LabelTable::Id(const std::string& name, ScriptBuilder& script) {
  auto found = ids.find(name);
  if (found != ids.end()) return found->second;
  const int id = script.NewLabel();
  ids.emplace(name, id);
  return id;
}

bool LabelTable::Define(const std::string& name, ScriptBuilder& script) {
  if (!bound.insert(name).second) return false;
  script.Bind(Id(name, script));
  return true;
}

Assembly Assemble(std::string_view source, ScriptBuilder& script, const AssemblyOptions& options) {
  return Assembler(script, options).Run(source);
}

std::string LiteralText(std::string_view body) { return ReadLiteral(body).text; }

}  // namespace kiln::builder
