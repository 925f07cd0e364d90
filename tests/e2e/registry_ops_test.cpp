// The registry and INI instructions under wine64, whose registry is real:
// silent installers write, read, enumerate and delete values and keys
// below HKCU\Software\KilnTests (and HKLM for the shell-context root and
// the 32-bit view), write what they saw into a report file, and the test
// checks that report and the registry itself through `reg query`.
#include <gtest/gtest.h>

#include <algorithm>

#include "builder/data_block.h"
#include "tests/e2e/files_support.h"
#include "tests/e2e/wine_registry.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

// Assembly that moves the error counter into variable `var` and clears it.
std::string TakeErrors(const std::string& var) {
  return "  get_flag " + var + " errorCount\n  set_flag errorCount 0\n";
}

// Assembly that writes `fields` to report.txt beside the installer.
std::string WriteReport(const std::string& fields) {
  return "  file_open $19 0x40000000 2 \"$EXEDIR\\report.txt\"\n  file_write $19 \"" + fields +
         "\" 0\n  file_close $19\n";
}

// Runs the section `code` silently and returns the fields of its report.
std::vector<std::string> RunAndReport(const fs::path& dir, const std::string& code,
                                      const std::vector<Bytes>& records = {}) {
  fs::path exe = WriteFilesInstaller(dir / "setup.exe", code + "  return\n", records);
  RunResult result = RunSilently(exe);
  EXPECT_FALSE(result.timedOut);
  return Fields(FileText(dir / "report.txt"));
}

std::string Hex(const Bytes& bytes, size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (size_t i = 0; i < count && i < bytes.size(); ++i) {
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 15];
  }
  return hex;
}

// Writes of every kind, read back with the expected and the other type,
// and enumerated past the last value and the last subkey.
TEST(RegistryE2e, ValuesWrittenReadAndEnumerated) {
  const std::string key = "HKCU\\Software\\KilnTests\\values";
  DeleteKey(key);
  fs::path dir = ScratchDir("registry-values");
  Bytes small = {1, 2, 0, 0xFE, 0xFF};
  Bytes big(30000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 + i / 256);
  std::vector<Bytes> records = {small, big};
  const std::string k = "\"Software\\KilnTests\\values\"";
  std::vector<std::string> report = RunAndReport(dir,
                                                 R"(
  write_reg HKCU )" + k + R"( "sz" "hello" 1 1
  write_reg HKCU )" + k + R"( "empty" "" 1 1
  write_reg HKCU )" + k + R"( "szbytes" "abc" 1 3
  write_reg HKCU )" + k + R"( "emptybytes" "" 1 3
  write_reg HKCU )" + k + R"( "exp" "%SystemRoot%\x" 1 2
  write_reg HKCU )" + k + R"( "dw" "-5" 4 4
  write_reg HKCU )" + k + R"( "bin" )" + Position(records, 0) +
                                                     R"( 3 3
  write_reg HKCU )" + k + R"( "big" )" + Position(records, 1) +
                                                     R"( 3 3
  write_reg HKCU "Software\KilnTests\values\sub" "x" "1" 1 1
)" + TakeErrors("$0") + R"(
  read_reg $1 HKCU )" + k + R"( "sz" 0
  read_reg $2 HKCU )" + k + R"( "exp" 0
  read_reg $3 HKCU )" + k + R"( "dw" 1
  assign_string $4 "x"
  read_reg $4 HKCU )" + k + R"( "empty" 0
)" + TakeErrors("$5") + R"(
  read_reg $6 HKCU )" + k + R"( "dw" 0
)" + TakeErrors("$7") + R"(
  read_reg $8 HKCU )" + k + R"( "sz" 1
)" + TakeErrors("$9") + R"(
  assign_string $10 "x"
  read_reg $10 HKCU )" + k + R"( "bin" 0
  assign_string $11 "x"
  read_reg $11 HKCU )" + k + R"( "missing" 0
  assign_string $12 "x"
  read_reg $12 HKCU "Software\KilnTests\values\none" "sz" 0
)" + TakeErrors("$13") + R"(
  enum_reg $14 HKCU )" + k + R"( 0 1
  assign_string $15 "x"
  enum_reg $15 HKCU )" + k + R"( 1 1
)" + TakeErrors("$16") + R"(
  enum_reg $17 HKCU )" + k + R"( 7 0
  assign_string $18 "x"
  enum_reg $18 HKCU )" + k + R"( 8 0
)" + TakeErrors("$20") +
                                                     WriteReport("$0|$1|$2|$3|[$4]|$5|$6|$7|$8|$9|"
                                                                 "[$10]|[$11]|[$12]|$13|$14|[$15]|"
                                                                 "$16|[$17]|[$18]|$20|"),
                                                 records);
  // The system chooses the order of values; index 7 is one of the eight.
  ASSERT_EQ(report.size(), 20u);
  const std::vector<std::string> names = {"[sz]",  "[empty]", "[szbytes]", "[emptybytes]",
                                          "[exp]", "[dw]",    "[bin]",     "[big]"};
  EXPECT_NE(std::find(names.begin(), names.end(), report[17]), names.end()) << report[17];
  report[17] = "[last]";
  std::vector<std::string> expected = {
      "0",                // every write succeeded
      "hello",            // text as text
      "%SystemRoot%\\x",  // expandable text stays unexpanded
      "-5",               // a number as signed decimal
      "[]",               // the empty text
      "0",                // all four reads as expected
      "-5",               // a number where text was expected,
      "1",                // counted
      "hello",            // text where a number was expected,
      "1",                // counted
      "[]",               // binary type: emptied
      "[]",               // missing value: emptied
      "[]",               // missing key: emptied
      "3",                // one failure each
      "sub",              // the one subkey
      "[]",               // past the last subkey: empty
      "0",                // and no failure
      "[last]",           // the last value
      "[]",               // past the last value: empty
      "1",                // and one failure
  };
  EXPECT_EQ(report, expected);

  // What the registry holds: kind 1 stores the terminating zero, which
  // shows when the text is stored under the binary type.
  EXPECT_EQ(RegValue(key, "sz"), "REG_SZ hello");
  EXPECT_EQ(RegValue(key, "szbytes"), "REG_BINARY 61626300");
  EXPECT_EQ(RegValue(key, "emptybytes"), "REG_BINARY 00");
  EXPECT_EQ(RegValue(key, "exp"), "REG_EXPAND_SZ %SystemRoot%\\x");
  EXPECT_EQ(RegValue(key, "dw"), "REG_DWORD 0xfffffffb");
  EXPECT_EQ(RegValue(key, "bin"), "REG_BINARY 010200FEFF");
  // A record longer than the buffer is cut at 24576 bytes.
  EXPECT_EQ(RegValue(key, "big"), "REG_BINARY " + Hex(big, 24576));
  DeleteKey(key);
}

// Value deletion, leaf-only and tree deletion of keys.
TEST(RegistryE2e, ValuesAndKeysDeleted) {
  const std::string key = "HKCU\\Software\\KilnTests\\delete";
  DeleteKey(key);
  fs::path dir = ScratchDir("registry-delete");
  std::vector<std::string> report = RunAndReport(dir, R"(
  write_reg HKCU "Software\KilnTests\delete\a\b" "v" "1" 1 1
  write_reg HKCU "Software\KilnTests\delete" "keep" "k" 1 1
  write_reg HKCU "Software\KilnTests\delete" "gone" "g" 1 1
  delete_reg 0 HKCU "Software\KilnTests\delete" "gone" 0
)" + TakeErrors("$0") + R"(
  delete_reg 0 HKCU "Software\KilnTests\delete" "gone" 0
  delete_reg 0 HKCU "Software\KilnTests\delete\none" "keep" 0
)" + TakeErrors("$1") + R"(
  delete_reg 0 HKCU "Software\KilnTests\delete\a" "" 3
)" + TakeErrors("$2") + R"(
  read_reg $3 HKCU "Software\KilnTests\delete\a\b" "v" 0
  delete_reg 0 HKCU "Software\KilnTests\delete\a\b" "" 3
)" + TakeErrors("$4") + R"(
  write_reg HKCU "Software\KilnTests\delete\a\c\d" "v" "1" 1 1
  write_reg HKCU "Software\KilnTests\delete\a\e" "v" "1" 1 1
  delete_reg 0 HKCU "Software\KilnTests\delete\a" "" 1
)" + TakeErrors("$5") + R"(
  enum_reg $6 HKCU "Software\KilnTests\delete" 0 1
  read_reg $7 HKCU "Software\KilnTests\delete" "keep" 0
  delete_reg 0 HKCU "Software\KilnTests\delete\a" "" 1
)" + TakeErrors("$8") + WriteReport("$0|$1|$2|$3|$4|$5|[$6]|$7|$8|"));
  std::vector<std::string> expected = {
      "0",   // the value deleted
      "2",   // a value already gone; a key that is not there
      "1",   // leaf-only deletion of a key with a subkey fails
      "1",   // and leaves its subkey
      "0",   // a leaf goes
      "0",   // a whole tree goes
      "[]",  // no subkey left
      "k",   // the key's own value stays
      "1",   // deleting a key that is gone fails
  };
  EXPECT_EQ(report, expected);
  EXPECT_EQ(RegValue(key, "keep"), "REG_SZ k");
  EXPECT_EQ(RegValue(key, "gone"), "");
  EXPECT_FALSE(KeyExists(key + "\\a"));
  DeleteKey(key);
}

// Root 0 follows allUsers; registryView goes into every access mask and
// into the deletion of keys. The view tried is the one the stub does not
// have by itself: the 32-bit view for the x86_64 stub, the 64-bit view for
// the i686 stub (a WoW64 process).
TEST(RegistryE2e, ShellContextRootAndRegistryView) {
  const std::string user = "HKCU\\Software\\KilnTests\\shctx";
  const bool wow64 = TestArch() == "i686";
  // In the stub's own view: the i686 stub's machine keys lie under
  // Wow6432Node.
  const std::string machine =
      wow64 ? "HKLM\\Software\\Wow6432Node\\KilnTests\\shctx" : "HKLM\\Software\\KilnTests\\shctx";
  const std::string view32 = "HKLM\\Software\\Wow6432Node\\KilnTests\\view";
  const std::string view64 = "HKLM\\Software\\KilnTests\\view";
  const std::string otherView = wow64 ? "0x100" : "0x200";  // KEY_WOW64_64KEY, _32KEY
  const std::string otherKey = wow64 ? view64 : view32;
  const std::string ownKey = wow64 ? view32 : view64;
  for (const std::string& key : {user, machine, view32, view64, view32 + "2", view64 + "2"})
    DeleteKey(key);
  fs::path dir = ScratchDir("registry-roots");
  std::vector<std::string> report = RunAndReport(dir, R"(
  write_reg SHCTX "Software\KilnTests\shctx" "who" "user" 1 1
  set_flag allUsers 1
  write_reg SHCTX "Software\KilnTests\shctx" "who" "machine" 1 1
  read_reg $0 SHCTX "Software\KilnTests\shctx" "who" 0
  enum_reg $1 SHCTX "Software\KilnTests\shctx" 0 0
  set_flag allUsers 0
  read_reg $2 SHCTX "Software\KilnTests\shctx" "who" 0
)" + TakeErrors("$3") + R"(
  set_flag registryView )" + otherView + R"(
  write_reg HKLM "Software\KilnTests\view\sub" "v" "32" 1 1
  read_reg $4 HKLM "Software\KilnTests\view\sub" "v" 0
  enum_reg $5 HKLM "Software\KilnTests\view" 0 1
)" + TakeErrors("$6") + R"(
  set_flag registryView 0
  read_reg $7 HKLM "Software\KilnTests\view\sub" "v" 0
)" + TakeErrors("$8") + R"(
  set_flag registryView )" + otherView + R"(
  delete_reg 0 HKLM "Software\KilnTests\view" "" 1
)" + TakeErrors("$9") + R"(
  write_reg HKLM "Software\KilnTests\view2" "v" "kept" 1 1
  set_flag registryView 0
)" + WriteReport("$0|$1|$2|$3|$4|$5|$6|[$7]|$8|$9|"));
  std::vector<std::string> expected = {
      "machine", "who", "user", "0",  // root 0 follows allUsers
      "32",      "sub", "0",          // the other view reads its own writes
      "[]",      "1",                 // the stub's own view does not see them
      "0",                            // the tree goes in the other view
  };
  EXPECT_EQ(report, expected);
  EXPECT_EQ(RegValue(user, "who"), "REG_SZ user");
  EXPECT_EQ(RegValue(machine, "who"), "REG_SZ machine");
  EXPECT_FALSE(KeyExists(view32));
  EXPECT_FALSE(KeyExists(view64));
  // A write in the 32-bit view lands under Wow6432Node, one in the 64-bit
  // view outside it.
  EXPECT_EQ(RegValue(otherKey + "2", "v"), "REG_SZ kept");
  EXPECT_FALSE(KeyExists(ownKey + "2"));
  for (const std::string& key : {user, machine, otherKey + "2"}) DeleteKey(key);
}

// INI entries written, read, found holding the not-found marker, and
// deleted one by one and as a whole section.
TEST(RegistryE2e, IniEntriesWrittenReadAndDeleted) {
  fs::path dir = ScratchDir("registry-ini");
  std::vector<std::string> report = RunAndReport(dir, R"(
  write_ini "sec" "a" "1" "$EXEDIR\t.ini" 1
  write_ini "sec" "b" "two" "$EXEDIR\t.ini" 1
  write_ini "sec" "m" "!N~" "$EXEDIR\t.ini" 1
  write_ini "other" "c" "3" "$EXEDIR\t.ini" 1
)" + TakeErrors("$0") + R"(
  read_ini $1 "sec" "a" "$EXEDIR\t.ini"
  read_ini $2 "other" "c" "$EXEDIR\t.ini"
)" + TakeErrors("$3") + R"(
  assign_string $4 "x"
  read_ini $4 "sec" "m" "$EXEDIR\t.ini"
  assign_string $5 "x"
  read_ini $5 "sec" "none" "$EXEDIR\t.ini"
)" + TakeErrors("$6") + R"(
  write_ini "sec" "a" "" "$EXEDIR\t.ini" 0
  write_ini "other" "" "" "$EXEDIR\t.ini" 0
)" + TakeErrors("$7") + R"(
  read_ini $8 "sec" "a" "$EXEDIR\t.ini"
  read_ini $9 "other" "c" "$EXEDIR\t.ini"
  read_ini $10 "sec" "b" "$EXEDIR\t.ini"
)" + TakeErrors("$11") + WriteReport("$0|$1|$2|$3|[$4]|[$5]|$6|$7|[$8]|[$9]|$10|$11|"));
  std::vector<std::string> expected = {
      "0",  "1",  "3",   "0",  // written and read back
      "[]", "[]", "2",         // the marker counts as not found, like a missing entry
      "0",                     // entry and section deleted
      "[]", "[]", "two",       // both gone, the rest kept
      "2",
  };
  EXPECT_EQ(report, expected);
  std::string ini = FileText(dir / "t.ini");
  EXPECT_NE(ini.find("[sec]"), std::string::npos);
  EXPECT_NE(ini.find("b=two"), std::string::npos);
  EXPECT_EQ(ini.find("a=1"), std::string::npos);
  EXPECT_EQ(ini.find("[other]"), std::string::npos);
}

}  // namespace
}  // namespace kiln::e2e
