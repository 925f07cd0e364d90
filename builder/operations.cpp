#include "builder/operations.h"

#include <ctype.h>

#include "format/script_image.h"

namespace kiln::builder {

namespace {

constexpr int CountOperands(const OperandKind (&kinds)[kParamCount]) {
  int count = 0;
  for (int k = 0; k < kParamCount; ++k) {
    if (kinds[k] != OPERAND_NONE) count = k + 1;
  }
  return count;
}

struct Row {
  int32_t number;
  const char* name;
  OperandKind kinds[kParamCount];
};

constexpr Row kRows[] = {
#define KILN_OP(number, name, k0, k1, k2, k3, k4, k5) \
  {number,                                            \
   #name,                                             \
   {OPERAND_##k0, OPERAND_##k1, OPERAND_##k2, OPERAND_##k3, OPERAND_##k4, OPERAND_##k5}},
#include "format/opcodes.def"
#undef KILN_OP
};

static_assert(sizeof kRows / sizeof kRows[0] == kOpcodeCount, "numbers run 1..67");

struct Table {
  OperationInfo operations[kOpcodeCount];
  Table() {
    for (int i = 0; i < kOpcodeCount; ++i) {
      OperationInfo& info = operations[i];
      info.number = kRows[i].number;
      info.name = kRows[i].name;
      for (int k = 0; k < kParamCount; ++k) info.kinds[k] = kRows[i].kinds[k];
      info.operandCount = CountOperands(kRows[i].kinds);
    }
  }
};

const Table& Operations() {
  static const Table table;
  return table;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

constexpr const char* kFlagWordNames[RF_WORD_COUNT] = {
    "autoClose",    "allUsers",        "errorCount",  "aborted",
    "rebootNeeded", "rebootAtExit",    nullptr,       "versionWord",
    "silent",       "installDirError", "rightToLeft", "exitCode",
    "registryView", "detailLogMode",   "oleStatus",   nullptr,
};

constexpr const char* kCallbackNames[CB_COUNT] = {
    "init",    "success", "failure",    "cancel",           "gui_init",
    "gui_end", "hover",   "verify_dir", "selection_change", "reboot_failed",
};

struct RootName {
  const char* name;
  uint32_t value;
};

// Short names first: RegistryRootName gives the first match.
constexpr RootName kRoots[] = {
    {"SHCTX", 0},
    {"HKCR", 0x80000000u},
    {"HKCU", 0x80000001u},
    {"HKLM", 0x80000002u},
    {"HKU", 0x80000003u},
    {"HKCC", 0x80000005u},
    {"HKEY_CLASSES_ROOT", 0x80000000u},
    {"HKEY_CURRENT_USER", 0x80000001u},
    {"HKEY_LOCAL_MACHINE", 0x80000002u},
    {"HKEY_USERS", 0x80000003u},
    {"HKEY_CURRENT_CONFIG", 0x80000005u},
};

}  // namespace

const OperationInfo* FindOperation(int32_t number) {
  if (number < 1 || number > kOpcodeCount) return nullptr;
  return &Operations().operations[number - 1];
}

const OperationInfo* FindOperation(std::string_view name) {
  for (const OperationInfo& info : Operations().operations) {
    std::string_view full(info.name);
    if (SameLetters(name, full) || SameLetters(name, full.substr(3))) return &info;
  }
  return nullptr;
}

std::string Mnemonic(const OperationInfo& operation) {
  std::string name(operation.name + 3);
  for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return name;
}

OperandKind ParamKind(const OperationInfo& operation, int k, const int32_t* p) {
  const OperandKind kind = operation.kinds[k];
  if (kind != OPERAND_MODAL) return kind;
  switch (operation.number) {
    case OP_STACK:  // p0: pushed text, popped-into variable, unused by an exchange
      if (p[2] != 0) return OPERAND_NONE;
      return p[1] != 0 ? OPERAND_VAR : OPERAND_TEXT;
    case OP_FIND_WINDOW:  // p3, p4: integers, or texts passed by address (p5 bits 0, 1)
    case OP_SEND_MESSAGE:
      return (p[5] >> (k - 3)) & 1 ? OPERAND_TEXT : OPERAND_INT;
    case OP_WRITE_REG:  // p3: the data, as kind p4 says
      switch (p[4]) {
        case 1:
          return OPERAND_TEXT;
        case 3:
          return OPERAND_RECORD;
        case 4:
          return OPERAND_INT;
        default:
          return OPERAND_NONE;
      }
    case OP_FILE_WRITE:  // p1: a text, or with p2 one byte given as an integer
      return p[2] == 0 ? OPERAND_TEXT : OPERAND_INT;
    case OP_SECTION_SET:  // p1: get into a variable (p2 >= 0), or set field -p2-1
      if (p[2] >= 0 && p[2] <= 5) return OPERAND_VAR;
      if (p[2] == -1) return OPERAND_STRREF;  // stored as the new nameRef
      if (p[2] >= -6 && p[2] <= -2) return OPERAND_INT;
      return OPERAND_RAW;  // a field past the record; the runtime refuses it
    case OP_INSTALL_TYPE:  // p1: variable (get), name reference (set name), unused (apply)
      if (p[2] == 0) return OPERAND_VAR;
      return p[3] == 0 ? OPERAND_STRREF : OPERAND_NONE;
    default:
      return OPERAND_RAW;
  }
}

const char* KindName(OperandKind kind) {
  switch (kind) {
    case OPERAND_NONE:
      return "NONE";
    case OPERAND_RAW:
      return "RAW";
    case OPERAND_VAR:
      return "VAR";
    case OPERAND_OPTVAR:
      return "OPTVAR";
    case OPERAND_WORD:
      return "WORD";
    case OPERAND_ROOT:
      return "ROOT";
    case OPERAND_TARGET:
      return "TARGET";
    case OPERAND_RECORD:
      return "RECORD";
    case OPERAND_TEXT:
      return "TEXT";
    case OPERAND_PATH:
      return "PATH";
    case OPERAND_INT:
      return "INT";
    case OPERAND_STRREF:
      return "STRREF";
    case OPERAND_MODAL:
      return "MODAL";
  }
  return "?";
}

int FlagWordIndex(std::string_view name) {
  for (int w = 0; w < RF_WORD_COUNT; ++w) {
    if (kFlagWordNames[w] && SameLetters(name, kFlagWordNames[w])) return w;
  }
  return -1;
}

const char* FlagWordName(int word) {
  return word >= 0 && word < RF_WORD_COUNT ? kFlagWordNames[word] : nullptr;
}

const char* CallbackName(int slot) {
  return slot >= 0 && slot < CB_COUNT ? kCallbackNames[slot] : nullptr;
}

bool RegistryRootValue(std::string_view name, uint32_t& value) {
  for (const RootName& root : kRoots) {
    if (name == root.name) {
      value = root.value;
      return true;
    }
  }
  return false;
}

const char* RegistryRootName(uint32_t value) {
  for (const RootName& root : kRoots) {
    if (root.value == value) return root.name;
  }
  return nullptr;
}

}  // namespace kiln::builder
