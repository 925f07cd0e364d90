/*
 * Turns the code block of a script image back into assembly text. The constructor checks the
 * image, copies out the header and instructions and keeps a view of the strings. Run then gathers
 * entry points and jump targets before it prints anything, because an early instruction may need a
 * label that only a later jump names. Each instruction goes through Line, which writes every
 * operand by its kind and drops to a `.raw` line of numbers once one has no exact form. Texts are
 * encoded again and compared before they are accepted.
 */
#include "builder/disassembler.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string_view>

#include "builder/assembler.h"
#include "builder/operations.h"
#include "format/operand_values.h"
#include "builder/string_encoding.h"
#include "builder/text_chars.h"
#include "format/opcodes.h"
#include "format/script_image.h"

namespace kiln::builder {

namespace {

// The sum is made in 64 bits, and callers that multiply a count by a record size widen it first,
// so a huge count cannot wrap round to a small size that passes. A block ending exactly at the
// image's end counts as inside.
bool Inside(uint64_t offset, uint64_t size, size_t imageSize) { return offset + size <= imageSize; }

// Small values in decimal, large ones (flag words, style words, handles)
// in hex.
std::string Number(int32_t value) {
  // 65535 and -65536 still print in decimal, while 65536 becomes 0x10000 and -65537 becomes
  // 0xFFFEFFFF. Zero takes this branch too, so the loop below has at least one digit to write.
  if (value >= -65536 && value <= 65535) return std::to_string(value);
  static const char kHex[] = "0123456789ABCDEF";
  std::string digits;
  for (uint32_t bits = static_cast<uint32_t>(value); bits != 0; bits >>= 4) {
    digits.insert(digits.begin(), kHex[bits & 15]);
  }
  return "0x" + digits;
}

std::string VariableName(int index) {
  const char* name = NamedVariable(index);
  return name ? std::string("$") + name : "$" + std::to_string(index);
}

// The body of a string literal for `encoded`: the text syntax, with the
// literal's own escapes for quotes and control bytes. Code bytes keep their
// operands, which may be any value.
std::string LiteralBody(std::string_view encoded) {
  std::string out;
  // Gathers printable and code bytes until DescribeEncoded can turn them into text together. A
  // control byte flushes it first, which keeps the output in the order of the input.
  std::string run;
  auto flush = [&]() {
    const std::string text = DescribeEncoded(run);
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '"') {
        out += "$\"";
      } else if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '$') {
        // In `$${1}` the pair is a literal dollar; copying both at once keeps the second from
        // being read with `{1}` as a variable.
        out += "$$";
        ++i;
      } else if (text.compare(i, 2, "${") == 0 && i + 2 < text.size() && IsDigit(text[i + 2])) {
        // ${n} loses its braces unless a digit follows: $0, but ${1}0.
        const size_t close = text.find('}', i);
        // Looking no further than this run is enough: it ends with the text or before a control
        // byte, whose escape starts with a dollar, not a digit.
        const bool digitFollows = close + 1 < text.size() && IsDigit(text[close + 1]);
        out +=
            digitFollows ? text.substr(i, close + 1 - i) : "$" + text.substr(i + 2, close - i - 2);
        i = close;
      } else {
        out += text[i];
      }
    }
    run.clear();
  };
  for (size_t i = 0; i < encoded.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(encoded[i]);
    if (c >= STR_ESCAPE) {
      const size_t take = c == STR_ESCAPE ? 2 : 3;
      // Operand bytes travel with their code byte and are not tested on their own, or an operand
      // of 0x0A would be written as `$\n`. At the end of a cut-off text substr takes what is left.
      run += encoded.substr(i, take);
      i += take - 1;
    } else if (c < 0x20 || c == 0x7F) {
      flush();
      if (c == '\n') {
        out += "$\\n";
      } else if (c == '\r') {
        out += "$\\r";
      } else if (c == '\t') {
        out += "$\\t";
      } else {
        static const char kHex[] = "0123456789ABCDEF";
        out += "$\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    } else {
      run += static_cast<char>(c);
    }
  }
  flush();
  return out;
}

// Decides whether Text may leave out the quotes: a dollar followed by digits alone, or by capitals
// and underscores alone, as in `$0` or `$INSTDIR`. A mix such as `$A1` stays quoted.
bool IsVariableCode(std::string_view text) {
  if (text.size() < 2 || text[0] != '$') return false;
  bool digits = true;
  bool letters = true;
  for (char c : text.substr(1)) {
    digits = digits && c >= '0' && c <= '9';
    letters = letters && ((c >= 'A' && c <= 'Z') || c == '_');
  }
  return digits || letters;
}

bool IsPlainDecimal(std::string_view text) {
  // -2147483648 has 11 characters, so longer text cannot be a 32-bit number and is refused before
  // strtoll could overflow.
  if (text.empty() || text.size() > 11) return false;
  // Going to a number and back accepts the canonical spelling alone: "7" passes, but "007", "+7"
  // and "-0" do not, since the bare number would lose their exact bytes.
  const std::string canonical = std::to_string(strtoll(std::string(text).c_str(), nullptr, 10));
  const long long value = strtoll(canonical.c_str(), nullptr, 10);
  return canonical == text && value >= INT32_MIN && value <= INT32_MAX;
}

// Serves one image and one call of Run: Note appends to entries_, so a second call would list each
// entry point twice. It keeps a reference to the image and a view into it, so the image must
// outlive the object.
class Disassembler {
 public:
  explicit Disassembler(const std::vector<uint8_t>& image) : image_(image) {
    if (image.size() < sizeof header_)
      throw std::invalid_argument("the script image is shorter than its header");
    memcpy(&header_, image.data(), sizeof header_);
    // A code or string block out of range throws here, as operands cannot be written without them.
    // Page and section blocks only add labels and notes, so NoteEntries skips them when they do
    // not fit.
    const BlockRef& code = header_.blocks[BLOCK_CODE];
    if (!Inside(code.offset, uint64_t{code.count} * sizeof(Instruction), image.size()))
      throw std::invalid_argument("the code block lies outside the script image");
    const BlockRef& strings = header_.blocks[BLOCK_STRINGS];
    if (!Inside(strings.offset, strings.count, image.size()))
      throw std::invalid_argument("the string block lies outside the script image");
    code_.resize(code.count);
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (code.count)
      memcpy(code_.data(), image.data() + code.offset, code.count * sizeof(Instruction));
    strings_ = std::string_view(reinterpret_cast<const char*>(image.data()) + strings.offset,
                                strings.count);
  }

  std::string Run() {
    NoteEntries();
    for (const Instruction& instruction : code_) {
      const OperationInfo* operation = FindOperation(instruction.opcode);
      for (int k = 0; operation && k < kParamCount; ++k) {
        // Jump operands count from 1, so 3 means code_[2] and label L2, and 0 means the next
        // instruction. The range test is the same as in Operand, so each L name written there has
        // a label line.
        const int32_t target = instruction.p[k];
        if (ParamKind(*operation, k, instruction.p) == OPERAND_TARGET && target > 0 &&
            static_cast<size_t>(target) <= code_.size()) {
          labels_.insert(target - 1);
        }
      }
    }
    std::string out;
    for (size_t i = 0; i < code_.size(); ++i) {
      auto entry = entries_.find(i);
      if (entry != entries_.end()) out += "; " + entry->second + "\n";
      if (entry != entries_.end() || labels_.count(i)) out += "L" + std::to_string(i) + ":\n";
      out += "  " + Line(code_[i]) + "\n";
    }
    return out;
  }

 private:
  void Note(int32_t index, const std::string& who) {
    // Entry points are plain indexes from 0, unlike jump operands. A negative index or one past
    // the code gets no label.
    if (index < 0 || static_cast<size_t>(index) >= code_.size()) return;
    std::string& notes = entries_[index];
    // Several entries may share an instruction; their notes are joined in the order found, as in
    // "page 0 pre, section 1".
    notes += (notes.empty() ? "" : ", ") + who;
  }

  void NoteEntries() {
    for (int slot = 0; slot < CB_COUNT; ++slot) {
      Note(header_.callbacks[slot], std::string("callback ") + CallbackName(slot));
    }
    const BlockRef& pages = header_.blocks[BLOCK_PAGES];
    if (Inside(pages.offset, uint64_t{pages.count} * sizeof(PageRecord), image_.size())) {
      for (uint32_t i = 0; i < pages.count; ++i) {
        PageRecord page;
        // Copied out because the block's offset need not be aligned for the record type.
        memcpy(&page, image_.data() + pages.offset + i * sizeof page, sizeof page);
        const std::string name = "page " + std::to_string(i);
        Note(page.preCode, name + " pre");
        Note(page.showCode, name + " show");
        Note(page.leaveCode, name + " leave");
      }
    }
    const BlockRef& sections = header_.blocks[BLOCK_SECTIONS];
    if (Inside(sections.offset, uint64_t{sections.count} * sizeof(SectionRecord), image_.size())) {
      for (uint32_t i = 0; i < sections.count; ++i) {
        int32_t codeStart;
        memcpy(&codeStart,
               image_.data() + sections.offset + i * sizeof(SectionRecord) +
                   offsetof(SectionRecord, codeStart),
               sizeof codeStart);
        Note(codeStart, "section " + std::to_string(i));
      }
    }
  }

  std::string Line(const Instruction& instruction) const {
    const OperationInfo* operation = FindOperation(instruction.opcode);
    if (!operation) return Raw(instruction);
    int count = 0;
    for (int k = 0; k < kParamCount; ++k) {
      // `count` ends one past the last parameter that is not 0, so trailing zeros are left off but
      // inner ones stay: 5, 0, 7, 0 gives three operands.
      if (instruction.p[k] == 0) continue;
      if (k >= operation->operandCount) return Raw(instruction);
      count = k + 1;
    }
    std::string line = Mnemonic(*operation);
    for (int k = 0; k < count; ++k) {
      std::string operand;
      const OperandKind kind = ParamKind(*operation, k, instruction.p);
      // When no names fit, the operand goes on to Operand, which writes a RAW value as a plain
      // number.
      if (kind == OPERAND_RAW && NamedRaw(instruction.opcode, k, instruction.p[k], operand)) {
        line += " " + operand;
        continue;
      }
      if (!Operand(kind, instruction.p[k], operand)) return Raw(instruction);
      line += " " + operand;
    }
    return line;
  }

  // The named constants (format/operand_values.h) of a RAW operand that
  // has them, joined by '|'; false when it has none or bits no name covers.
  static bool NamedRaw(int32_t opcode, int k, int32_t value, std::string& out) {
    if (value == 0) return false;
    const uint32_t bits = static_cast<uint32_t>(value);
    // The bits under kOverwriteModeMask form one value and are looked up whole; outside them just
    // PROMPT_SKIP_WHEN_SILENT is accepted.
    if (opcode == OP_EXTRACT_FILE && k == 0) {
      const uint32_t style = bits & ~static_cast<uint32_t>(kOverwriteModeMask);
      if (style != 0 && style != PROMPT_SKIP_WHEN_SILENT) return false;
      out = Names(bits & kOverwriteModeMask, "OVERWRITE_", true);
      if (style) out += "|PROMPT_SKIP_WHEN_SILENT";
      return !out.empty();
    }
    if ((opcode == OP_DELETE_FILE || opcode == OP_REMOVE_DIR) && k == 1) {
      out = Names(bits, "DELETE_", false);
      return !out.empty();
    }
    // The word is split by masks: buttons in 0xF, icon in 0x70, single flags in 0x1FFF80 and the
    // silent answer from kSilentAnswerShift up. So 0x24 is buttons 4 and icon 0x20. The masks also
    // matter for the lookup, since the prefix "MB_" matches the MB_ICON names as well.
    if (opcode == OP_MESSAGE_BOX && k == 0) {
      // The buttons are one value; MB_OK (0) is written only alone.
      out = (bits & 0xF) || (bits & ~0xFu) == 0 ? Names(bits & 0xF, "MB_", true) : "";
      const uint32_t icon = bits & 0x70, silent = bits & ~((1u << kSilentAnswerShift) - 1);
      if (icon) out += (out.empty() ? "" : "|") + Names(icon, "MB_ICON", true);
      const std::string others = Names(bits & 0x1FFF80u, "MB_", false);
      // Names returns nothing when a flag bit has no name; giving up then keeps that bit from
      // being lost in the text.
      if (others.empty() != ((bits & 0x1FFF80u) == 0)) return false;
      if (!others.empty()) out += (out.empty() ? "" : "|") + others;
      if (silent) {
        const std::string answer = Names(silent, "SILENT_ID", true);
        if (answer.empty()) return false;
        out += (out.empty() ? "" : "|") + answer;
      }
      // A false return can leave part of a text in `out`; that does no harm because Operand
      // assigns it afresh.
      return (bits & 0xF) > 5 || (icon && icon > 0x40) ? false : !out.empty();
    }
    return false;
  }

  // `bits` as the constants starting with `prefix`: the one whose value it
  // is (`whole`), or the single-bit ones that make it up; empty when that
  // cannot be done exactly.
  static std::string Names(uint32_t bits, const std::string& prefix, bool whole) {
    std::string names;
    uint32_t covered = 0;
    for (const OperandValueName& named : kOperandValueNames) {
      if (std::string(named.name).rfind(prefix, 0) != 0) continue;
      if (whole) {
        if (named.value == bits) return named.name;
        continue;
      }
      // Constants of several bits are passed over. With bits 5 and a name for 4 but none for 1,
      // `covered` ends as 4 and the result is empty.
      if (named.value != 0 && (named.value & (named.value - 1)) == 0 && (bits & named.value)) {
        names += (names.empty() ? "" : "|") + std::string(named.name);
        covered |= named.value;
      }
    }
    return whole || covered != bits ? std::string() : names;
  }

  static std::string Raw(const Instruction& instruction) {
    // Only trailing zeros go: opcode 200 with 1, 0, 5 and zeros after them gives `.raw 200 1 0 5`.
    int count = kParamCount;
    while (count > 0 && instruction.p[count - 1] == 0) --count;
    std::string line = ".raw " + Number(instruction.opcode);
    for (int k = 0; k < count; ++k) line += " " + Number(instruction.p[k]);
    return line;
  }

  // False when `value` has no exact form for this kind.
  bool Operand(OperandKind kind, int32_t value, std::string& out) const {
    // Negative values count down from -1 for number 0, so -5 means 4. Widening first lets
    // INT32_MIN be negated without overflow.
    const int64_t negated = -static_cast<int64_t>(value) - 1;  // variable or language number
    switch (kind) {
      case OPERAND_NONE:
      case OPERAND_RAW:
      case OPERAND_RECORD:
        out = Number(value);
        return true;
      case OPERAND_OPTVAR:
        // A negative value names no variable here. Other values fall through to share the range
        // check of OPERAND_VAR.
        if (value < 0) {
          out = value == -1 ? "none" : Number(value);
          return true;
        }
        [[fallthrough]];
      case OPERAND_VAR:
        if (value < 0 || value >= VAR_COUNT) return false;
        out = VariableName(value);
        return true;
      case OPERAND_WORD: {
        if (value < 0 || value >= RF_WORD_COUNT) return false;
        const char* name = FlagWordName(value);
        out = name ? name : std::to_string(value);
        return true;
      }
      case OPERAND_ROOT: {
        const char* name = RegistryRootName(static_cast<uint32_t>(value));
        out = name ? name : Number(value);
        return true;
      }
      case OPERAND_TARGET:
        if (value == 0) {
          out = "next";
        } else if (value > 0 && static_cast<size_t>(value) <= code_.size()) {
          out = "L" + std::to_string(value - 1);
        } else if (value < 0 && negated < VAR_COUNT) {
          out = VariableName(static_cast<int>(negated));
        } else {
          out = Number(value);
        }
        return true;
      case OPERAND_TEXT:
      case OPERAND_PATH:
      case OPERAND_INT:
      case OPERAND_STRREF:
      case OPERAND_MODAL:
        return Text(kind, value, out);
    }
    return false;
  }

  bool Text(OperandKind kind, int32_t ref, std::string& out) const {
    if (ref < 0) {
      const int64_t n = -static_cast<int64_t>(ref) - 1;
      if (n > kMaxLanguageStringNumber) return false;
      out = "L:" + std::to_string(n);
      return true;
    }
    if (static_cast<size_t>(ref) >= strings_.size()) return false;
    std::string_view encoded = strings_.substr(ref);
    // A text runs to its NUL, or to the end of the block when there is none.
    encoded = encoded.substr(0, encoded.find('\0'));
    const std::string body = LiteralBody(encoded);
    // Only a text that reads back to the same bytes will do.
    try {
      // A different result and an encoder that throws are treated alike: both return false, and
      // Line writes the instruction as `.raw`.
      if (EncodeText(LiteralText(body)).bytes != encoded) return false;
    } catch (const std::exception&) {
      return false;
    }
    // Bare digits are for OPERAND_INT alone; in the other kinds a text such as 5 keeps its quotes.
    if (IsVariableCode(body) || (kind == OPERAND_INT && IsPlainDecimal(body))) {
      out = body;
    } else {
      out = "\"" + body + "\"";
    }
    return true;
  }

  const std::vector<uint8_t>& image_;
  ScriptHeader header_;
  std::vector<Instruction> code_;
  std::string_view strings_;
  // Indexes from 0 of the instructions that jumps name; entry points are kept apart in entries_
  // because they also carry a note.
  std::set<size_t> labels_;
  std::map<size_t, std::string> entries_;
};

}  // namespace

std::string Disassemble(const std::vector<uint8_t>& image) { return Disassembler(image).Run(); }

}  // namespace kiln::builder
