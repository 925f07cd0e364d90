// Instructions that write, read, enumerate and delete registry values and
// keys. Every key they open or create carries the script's registry view
// (RuntimeFlags registryView) in its access mask.
#include <string.h>
#include <windows.h>

#include "datablock/record_reader.h"
#include "format/script_image.h"
#include "script/expand.h"
#include "script/ops_registry.h"
#include "script/runtime_state.h"
#include "base/path_text.h"
#include "base/system_helpers_win.h"

namespace kiln {

namespace {

// Kinds of data OP_WRITE_REG stores (raw p4).
enum WriteKind : int32_t {
  WRITE_TEXT = 1,
  WRITE_RECORD = 3,
  WRITE_INTEGER = 4,
};

// A binary value is read into ParamSlots 2 to 4, which lie one after the
// other: a registry write keeps the subkey in its own slot 1 and puts the
// value name (p2) into slot 0, which its raw root p0 leaves free.
constexpr int kValueNameSlot = 0;
constexpr int kBinaryValueSlot = 2;
constexpr int32_t kBinaryValueSize = 3 * kTextSize;
static_assert(kParamSlotCount >= 5, "binary values use ParamSlots 2 to 4");

// A subkey name met during a tree deletion: 260 characters and the zero.
constexpr DWORD kSubkeyNameSize = 261;

REGSAM RegistryView() { return REGSAM(uint32_t(RuntimeFlags[RF_REGISTRY_VIEW])); }

// Root key raw `value`; 0 selects the shell-context root, the current
// user's or, once allUsers is 1, the machine's.
HKEY RootKey(int32_t value) {
  uint32_t root = uint32_t(value);
  if (root == 0) root = 0x80000001u + uint32_t(RuntimeFlags[RF_ALL_USERS]);
  return PredefinedKey(root);
}

// The key the current instruction names: root raw p1, subkey text p2.
// Null when it cannot be opened.
HKEY OpenInstructionKey(Operation& op, REGSAM access) {
  HKEY root = RootKey(op.Raw(1));
  const char* subkey = op.Text(2);
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, subkey, 0, RegistryView() | access, &key) != ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

// The output variable p0, emptied, and the instruction's key opened for
// reading; null when either is missing (the failed flag is then set).
HKEY OpenKeyForOutput(Operation& op, char*& out) {
  out = OutputVariable(op, 0);
  if (!out) return nullptr;
  out[0] = 0;
  HKEY key = OpenInstructionKey(op, KEY_READ);
  if (!key) op.failed = 1;
  return key;
}

using RegDeleteKeyExFunction = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);

// Deletes `subkey` of `root` with everything below it, or, with
// `onlyIfLeaf`, only when it has no subkeys. Returns 0 on success.
LONG DeleteRegKeyTree(HKEY root, const char* subkey, int32_t onlyIfLeaf) {
  HKEY key = nullptr;
  LONG opened = RegOpenKeyExA(root, subkey, 0, RegistryView() | KEY_ENUMERATE_SUB_KEYS, &key);
  if (opened != ERROR_SUCCESS) return opened;
  char name[kSubkeyNameSize];
  // Index 0 every pass: each pass removes the first subkey.
  while (RegEnumKeyA(key, 0, name, kSubkeyNameSize) == ERROR_SUCCESS) {
    if (onlyIfLeaf) {
      RegCloseKey(key);
      return 1;
    }
    if (DeleteRegKeyTree(key, name, 0) != 0) break;
  }
  RegCloseKey(key);
  auto deleteKeyEx = ResolveApiAs<RegDeleteKeyExFunction>(API_REG_DELETE_KEY_EX);
  if (deleteKeyEx) return deleteKeyEx(root, subkey, RegistryView(), 0);
  // Without RegDeleteKeyExA a key of another view cannot be reached.
  if (RegistryView() != 0) return 1;
  return RegDeleteKeyA(root, subkey) == ERROR_SUCCESS ? 0 : 1;
}

}  // namespace

// OP_DELETE_REG: raw p4 = 0 deletes value text p3 of the key root p1,
// subkey p2; otherwise the key itself with its tree, or, with bit 1 of
// p4, only when it has no subkeys. A root key is never deleted this way.
int32_t OpDeleteReg(Operation& op) {
  if (op.Raw(4) == 0) {
    HKEY key = OpenInstructionKey(op, KEY_SET_VALUE);
    if (!key) {
      op.failed = 1;
      return 0;
    }
    if (RegDeleteValueA(key, op.Text(3)) != ERROR_SUCCESS) op.failed = 1;
    RegCloseKey(key);
    return 0;
  }
  HKEY root = RootKey(op.Raw(1));
  const char* subkey = op.Text(2);
  // An empty subkey opens the root itself: a key name that expanded to
  // nothing (an unset variable) would empty the whole root.
  if (subkey[0] == 0 || DeleteRegKeyTree(root, subkey, op.Raw(4) & 2) != 0) op.failed = 1;
  return 0;
}

// OP_WRITE_REG: value text p2 of key root p0, subkey p1 (created when
// missing) = the data p3 of kind raw p4, stored with type raw p5.
int32_t OpWriteReg(Operation& op) {
  HKEY root = RootKey(op.Raw(0));
  op.failed = 1;
  const char* subkey = op.Text(1);
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      RegistryView() | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return 0;
  }
  const char* name = op.Text(2, kValueNameSlot);
  char* data = ParamSlots[kBinaryValueSlot];
  DWORD size = 0;
  bool haveData = true;
  switch (op.Raw(4)) {
    case WRITE_TEXT:
      op.Text(3, kBinaryValueSlot);
      size = DWORD(TextLength(data)) + 1;  // the terminating zero is stored
      break;
    case WRITE_INTEGER: {
      int32_t value = op.Int(3);
      memcpy(data, &value, sizeof value);
      size = sizeof value;
      break;
    }
    case WRITE_RECORD: {
      int32_t read = ReadRecord(op.Raw(3), nullptr, data, kBinaryValueSize);
      haveData = read >= 0;
      if (haveData) size = DWORD(read);
      break;
    }
    default:
      break;
  }
  if (haveData && RegSetValueExA(key, name, 0, DWORD(uint32_t(op.Raw(5))),
                                 reinterpret_cast<const BYTE*>(data), size) == ERROR_SUCCESS) {
    op.failed = 0;
  }
  RegCloseKey(key);
  return 0;
}

// OP_READ_REG: variable p0 = value text p3 of key root p1, subkey p2; a
// number as signed decimal. Raw p4 says which was expected (0 text,
// 1 number); the other one is given but counted as a failure.
int32_t OpReadReg(Operation& op) {
  char* out;
  HKEY key = OpenKeyForOutput(op, out);
  if (!key) return 0;
  const char* name = op.Text(3);
  DWORD type = 0;
  DWORD size = kTextSize - 1;
  LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size);
  if (status != ERROR_SUCCESS) {
    out[0] = 0;
    op.failed = 1;
  } else if (type == REG_DWORD) {
    int32_t value = 0;
    memcpy(&value, out, size < sizeof value ? size : sizeof value);
    FormatInt(out, value);
    op.failed = op.Raw(4) == 0;
  } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
    out[size < DWORD(kTextSize - 1) ? size : DWORD(kTextSize - 1)] = 0;
    op.failed = op.Raw(4) != 0;
  } else {
    out[0] = 0;
    op.failed = 1;
  }
  RegCloseKey(key);
  return 0;
}

// OP_ENUM_REG: variable p0 = the name of value (raw p4 = 0) or subkey
// number integer p3 of key root p1, subkey p2. Past the last value is a
// failure; past the last subkey only an empty name.
int32_t OpEnumReg(Operation& op) {
  char* out;
  HKEY key = OpenKeyForOutput(op, out);
  if (!key) return 0;
  DWORD index = DWORD(uint32_t(op.Int(3)));
  if (op.Raw(4) != 0) {
    if (RegEnumKeyA(key, index, out, kTextSize - 1) != ERROR_SUCCESS) out[0] = 0;
  } else {
    DWORD size = kTextSize - 1;
    if (RegEnumValueA(key, index, out, &size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      out[0] = 0;
      op.failed = 1;
    }
  }
  out[kTextSize - 1] = 0;
  RegCloseKey(key);
  return 0;
}

}  // namespace kiln
