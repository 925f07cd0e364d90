// The file and find handle instructions under Windows: silent installers
// whose section opens, writes, reads, seeks and closes a file of its own
// and enumerates a folder the test prepared, writing what it saw into a
// report file that the test reads back.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/files_support.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

// Access GENERIC_READ | GENERIC_WRITE and GENERIC_WRITE; dispositions
// CREATE_ALWAYS 2 and OPEN_EXISTING 3; move methods FILE_BEGIN 0 and
// FILE_END 2; the last file_read operand is 0 for a line, 1 for a byte.
TEST(HandlesE2e, FileSessionWritesSeeksAndReads) {
  fs::path dir = ScratchDir("handles-file");
  ExpectCompleted(RunSection(dir, R"(
  file_open $0 0xC0000000 2 "$EXEDIR\work.txt"
  file_write $0 "a$\r$\nb$\n$\nc$\n$\rd" 0
  file_write $0 511 1
  file_seek $0 $1 0 0
  file_read $0 $2 100 0
  file_read $0 $3 100 0
  file_read $0 $4 100 0
  file_read $0 $5 100 0
  file_read $0 $6 100 0
  get_flag $7 errorCount
  assign_string $8 "old"
  file_read $0 $8 100 0
  file_seek $0 $9 -2 2
  file_read $0 $10 1 1
  file_read $0 $11 1 1
  file_read $0 $12 1 1
  assign_string $13 "kept"
  file_read $0 $13 0 0
  file_seek $0 none 0 0
  file_read $0 $14 2 0
  file_read $0 $15 100 0
  file_read $0 $16 100 0
  get_flag $17 errorCount
  file_close $0
  file_close $0
  strcmp $0 "" empty held
empty:
  assign_string $18 "empty"
  jump report
held:
  assign_string $18 "held"
report:
  file_open $19 0xC0000000 3 "$EXEDIR\missing.txt"
  assign_string $34 "[$19]"
  assign_string $31 "kept"
  file_seek $19 $31 5 0
  file_write $19 "lost" 0
  file_read $19 $32 100 0
  file_close $19
  get_flag $33 errorCount
  file_open $19 0x40000000 2 "$EXEDIR\report.txt"
  file_write $19 "$1|$2|$3|$4|$5|$6|$7|$8|$9|$10|$11|$12|$13|$14|$15|$16|$17|$18|$34|$31|$32|$33|" 0
  file_close $19
)"));
  EXPECT_EQ(FileText(dir / "work.txt"), "a\r\nb\n\nc\n\rd\xFF");
  std::vector<std::string> expected = {
      "0",  // position after the seek to the start
      "a\r\n", "b\n", "\n", "c\n\r",
      "d\xFF",             // the last line, without an end
      "0",                 // no error so far
      "",                  // a line past the end
      "9",                 // two bytes before the end
      "100",   "255", "",  // bytes, then one past the end
      "kept",              // maximum 0: the variable as it was
      "a\r",   "\n",       // a maximum of 2 splits the pair
      "b\n",
      "2",     // the two reads past the end
      "held",  // closing leaves the variable's text (closing again fails)
      "[]",    // a file that does not open empties the variable
      "kept",  // seeking without a handle does nothing
      "",
      "6",  // + the second close, the failed open, write and read
  };
  EXPECT_EQ(Fields(FileText(dir / "report.txt")), expected);
}

// Collects the names of one enumeration into `into`, each followed by "/",
// and closes the find handle.
std::string Enumerate(const std::string& pattern, const std::string& into,
                      const std::string& label) {
  return "  assign_string " + into + " \"\"\n  find_first $0 $1 \"" + pattern + "\"\n" + label +
         ":\n  strcmp $0 \"\" " + label + "_done next\n  assign_string " + into + " \"" + into +
         "$0/\"\n  find_next $0 $1\n  jump " + label + "\n" + label + "_done:\n  find_close $1\n";
}

std::vector<std::string> SortedNames(const std::string& list) {
  std::vector<std::string> names;
  std::string name;
  std::istringstream in(list);
  while (std::getline(in, name, '/')) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(HandlesE2e, FindEnumeratesAPreparedFolder) {
  fs::path dir = ScratchDir("handles-find");
  fs::create_directories(dir / "dir" / "sub");
  for (const char* name : {"one.txt", "two.txt", "three.dat"})
    WriteFileBytes(dir / "dir" / name, Bytes{'x'});
  ExpectCompleted(RunSection(dir, Enumerate("$EXEDIR\\dir\\*.txt", "$2", "txt") +
                                      "  get_flag $3 errorCount\n" +
                                      Enumerate("$EXEDIR\\dir\\*", "$4", "all") + R"(
  get_flag $5 errorCount
  assign_string $6 "x"
  assign_string $7 "x"
  find_first $6 $7 "$EXEDIR\dir\*.none"
  assign_string $8 "x"
  find_next $8 $7
  find_close $7
  get_flag $9 errorCount
  file_open $19 0x40000000 2 "$EXEDIR\report.txt"
  file_write $19 "$2|$3|$4|$5|[$6]|[$7]|[$8]|$9|" 0
  file_close $19
)"));
  std::vector<std::string> fields = Fields(FileText(dir / "report.txt"));
  ASSERT_EQ(fields.size(), 8u);
  EXPECT_EQ(SortedNames(fields[0]), (std::vector<std::string>{"one.txt", "two.txt"}));
  EXPECT_EQ(fields[1], "1");  // the find_next that found no more
  EXPECT_EQ(SortedNames(fields[2]),
            (std::vector<std::string>{".", "..", "one.txt", "sub", "three.dat", "two.txt"}));
  EXPECT_EQ(fields[3], "2");
  EXPECT_EQ(fields[4], "[]");  // nothing matched: both variables emptied
  EXPECT_EQ(fields[5], "[]");
  EXPECT_EQ(fields[6], "[]");  // and the next step finds no handle
  EXPECT_EQ(fields[7], "4");
}

}  // namespace
}  // namespace kiln::e2e
