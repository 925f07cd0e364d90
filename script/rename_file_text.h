// The text of the rename file that schedules moves and deletions for the
// next reboot where MoveFileExA is missing. An INI-like text:
//
//   [Other]\r\n ...           any sections before
//   [Rename]\r\n              the header, found without regard to case
//   NUL=C:\OLD\FILE.TXT\r\n   destination=source, short (8.3) paths;
//   C:\NEW.TXT=C:\TMP.TXT\r\n "NUL" deletes the source
//   [Next]\r\n ...            any sections after, kept byte for byte
//
// New lines go at the end of the section, in call order. Pure byte logic:
// the header search steps by characters through FindSubstringNoCase.
#ifndef KILN_SCRIPT_RENAME_FILE_TEXT_H
#define KILN_SCRIPT_RENAME_FILE_TEXT_H

#include <stdint.h>

namespace kiln {

// "[Rename]\r\n", the section header.
extern const char kRenameSection[];
constexpr uint32_t kRenameSectionLength = 10;
// A short path, its zero included, fits this many bytes.
constexpr int32_t kShortPathSize = 1024;
// A line of two short paths of the largest size: "d=s\r\n" and a zero.
constexpr int32_t kRenameLineSize = 2 * (kShortPathSize - 1) + 4;

// Writes "destination=source\r\n" and a zero into `line` (`lineSize`
// bytes). Returns the length without the zero, or -1, writing nothing,
// when it would not fit.
int32_t FormatRenameLine(char* line, int32_t lineSize, const char* destination, const char* source);

// Size of the block that holds a rename file of `textLength` bytes while
// a line of `lineLength` bytes (and perhaps the header) is added: the text,
// the line and ten bytes more. 0 when that does not fit 32 bits.
uint32_t RenameBlockSize(uint32_t textLength, uint32_t lineLength);

// Adds `line` to the [Rename] section of the text in `block`, whose first
// `textLength` bytes are the file's text and which holds at least
// RenameBlockSize(textLength, lineLength) bytes, zero behind the text.
// Appends the header at the end of the text when it is missing. Returns
// the new length of the text.
uint32_t InsertRenameLine(char* block, uint32_t textLength, const char* line, uint32_t lineLength);

}  // namespace kiln

#endif
