#include "builder/install_tables.h"

#include "builder/code_page.h"
#include "builder/install_code.h"
#include "builder/string_encoding.h"
#include "builder/text_chars.h"

namespace kiln::builder {

std::string TextOperand(Fields& f, const char* key, const std::string& fallback, bool required,
                        int codePage) {
  const toml::node* node = f.Get(key);
  if (required && (!node || !node->is_string()))
    f.Fail(node ? node : &f.table(), f.Field(key), "expected a text");
  std::string text = f.String(key, fallback);
  try {
    text = FromUtf8(text, codePage);
    EncodeText(text);
  } catch (const CodePageError& error) {
    f.Fail(node, f.Field(key), error.WithColumn());
  } catch (const StringSyntaxError& error) {
    f.Fail(node, f.Field(key), error.what());
  }
  return AssemblyText(text);
}

namespace {

constexpr const char* kRoots[] = {"HKCR", "HKCU", "HKLM", "HKU", "HKCC", "SHCTX"};

struct ValueType {
  const char* name;
  int kind;  // how write_reg reads its data
  int type;  // the registry type stored
};
constexpr ValueType kValueTypes[] = {
    {"string", 1, 1}, {"expand", 1, 2}, {"dword", 4, 4}, {"binary", 3, 3}};

struct ShowCommand {
  const char* name;
  int command;
};
constexpr ShowCommand kShowCommands[] = {{"normal", 1}, {"maximized", 3}, {"minimized", 7}};

}  // namespace

std::vector<std::string> ShortcutLines(Fields& f, int codePage, RemovalCode& removal) {
  const std::string path = TextOperand(f, "path", "", true, codePage);
  const std::string target = TextOperand(f, "target", "", true, codePage);
  const std::string arguments = TextOperand(f, "arguments", "", false, codePage);
  const std::string icon = TextOperand(f, "icon", "", false, codePage);
  const std::string description = TextOperand(f, "description", "", false, codePage);
  const int64_t iconIndex = f.Integer("icon_index", 0, 0, 255);
  int64_t show = 0;
  if (const toml::node* node = f.Get("show")) {
    for (const ShowCommand& command : kShowCommands)
      if (node->is_string() && node->as_string()->get() == command.name) show = command.command;
    if (show == 0) f.Fail(node, f.Field("show"), "expected normal, maximized or minimized");
  }
  // The folder is the path up to its last backslash; the instruction makes
  // none itself.
  const std::string folder = FolderOfLiteral(path);
  std::vector<std::string> lines;
  if (folder.size() > 2) {
    lines.push_back("  create_dir " + folder + " 0");
    removal.Folder(folder);
  }
  removal.File(path);
  lines.push_back("  create_shortcut " + path + " " + target + " " + arguments + " " + icon + " " +
                  std::to_string(iconIndex | show << 8) + " " + description);
  return lines;
}

std::vector<std::string> RegistryLines(Fields& f, int codePage, std::vector<Record>& records,
                                       std::map<std::string, size_t>& recordNames,
                                       RemovalCode& removal) {
  const std::string root = f.String("root", "");
  bool knownRoot = false;
  for (const char* name : kRoots) knownRoot = knownRoot || root == name;
  if (!knownRoot)
    f.Fail(f.Get("root"), f.Field("root"), "expected HKCR, HKCU, HKLM, HKU, HKCC or SHCTX");
  const std::string key = TextOperand(f, "key", "", true, codePage);
  const std::string name = TextOperand(f, "name", "", false, codePage);
  const std::string typeName = f.String("type", "string");
  const ValueType* type = nullptr;
  for (const ValueType& candidate : kValueTypes)
    if (typeName == candidate.name) type = &candidate;
  if (!type) f.Fail(f.Get("type"), f.Field("type"), "expected string, expand, dword or binary");

  std::string data;
  const toml::node* value = f.Get("value");
  if (!value) f.FailTable("give the value");
  if (type->kind == 4) {
    if (value->is_integer()) {
      const int64_t n = value->as_integer()->get();
      if (n < INT32_MIN || n > UINT32_MAX) f.Fail(value, f.Field("value"), "does not fit 32 bits");
      data = "\"" + std::to_string(static_cast<int32_t>(static_cast<uint32_t>(n))) + "\"";
    } else {
      data =
          TextOperand(f, "value", "", true, codePage);  // expanded and read as a number at install
    }
  } else if (type->kind == 3) {
    // Hex digits, blanks allowed between bytes: "01 ff 7a".
    if (!value->is_string()) f.Fail(value, f.Field("value"), "expected hex digits, e.g. \"01 ff\"");
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char c : value->as_string()->get()) {
      if (c == ' ') continue;
      const int digit = HexValue(c);
      if (digit < 0) f.Fail(value, f.Field("value"), "expected hex digits, e.g. \"01 ff\"");
      if (high < 0) {
        high = digit;
      } else {
        bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
        high = -1;
      }
    }
    if (high >= 0) f.Fail(value, f.Field("value"), "an odd number of hex digits");
    const std::string record = "__registry_" + std::to_string(records.size());
    recordNames.emplace(record, records.size());
    records.push_back(bytes);
    data = record;
  } else {
    data = TextOperand(f, "value", "", true, codePage);
  }
  removal.RegistryValue(root, key, name);
  return {"  write_reg " + root + " " + key + " " + name + " " + data + " " +
          std::to_string(type->kind) + " " + std::to_string(type->type)};
}

std::vector<std::string> RunLines(Fields& f, int codePage) {
  const std::string program = TextOperand(f, "program", "", true, codePage);
  const std::string arguments = f.String("arguments", "");
  std::string command = "\"$\"" + program.substr(1, program.size() - 2) + "$\"";
  if (!arguments.empty())
    command += " " + TextOperand(f, "arguments", "", false, codePage).substr(1);
  else
    command += "\"";
  const bool wait = f.Bool("wait", false);
  return {"  exec " + command + " none " + (wait ? "1" : "0")};
}

}  // namespace kiln::builder
