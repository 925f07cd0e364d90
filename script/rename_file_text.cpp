#include "script/rename_file_text.h"

#include "base/path_text.h"

namespace kiln {

const char kRenameSection[] = "[Rename]\r\n";

namespace {

// Position of the first "\n[" in bytes [from, end), or `end`.
uint32_t FindNextSection(const char* text, uint32_t from, uint32_t end) {
  for (uint32_t i = from; i + 1 < end; ++i) {
    if (text[i] == '\n' && text[i + 1] == '[') return i;
  }
  return end;
}

void Copy(char* destination, const char* source, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) destination[i] = source[i];
}

// Descending, so that the text can move up over itself.
void MoveUp(char* block, uint32_t from, uint32_t end, uint32_t distance) {
  for (uint32_t i = end; i > from; --i) block[i - 1 + distance] = block[i - 1];
}

}  // namespace

int32_t FormatRenameLine(char* line, int32_t lineSize, const char* destination,
                         const char* source) {
  int32_t d = BoundedLength(destination, lineSize);
  int32_t s = BoundedLength(source, lineSize);
  // "d=s\r\n" and its zero.
  if (lineSize < 4 || d > lineSize - 4 - s) return -1;
  Copy(line, destination, uint32_t(d));
  line[d] = '=';
  Copy(line + d + 1, source, uint32_t(s));
  line[d + 1 + s] = '\r';
  line[d + 2 + s] = '\n';
  line[d + 3 + s] = 0;
  return d + s + 3;
}

uint32_t RenameBlockSize(uint32_t textLength, uint32_t lineLength) {
  uint64_t size = uint64_t(textLength) + lineLength + kRenameSectionLength;
  return size > 0xFFFFFFFFu ? 0 : uint32_t(size);
}

uint32_t InsertRenameLine(char* block, uint32_t textLength, const char* line, uint32_t lineLength) {
  char* header = FindSubstringNoCase(block, kRenameSection);
  uint32_t insertAt = textLength;
  if (!header) {
    Copy(block + textLength, kRenameSection, kRenameSectionLength);
    insertAt += kRenameSectionLength;
  } else {
    // The search starts on the header's own line feed, so that a section
    // right behind an empty [Rename] still ends it.
    uint32_t headerEnd = uint32_t(header - block) + kRenameSectionLength;
    uint32_t next = FindNextSection(block, headerEnd - 1, textLength);
    if (next < textLength) {
      insertAt = next + 1;  // the following section's opening bracket
      MoveUp(block, insertAt, textLength, lineLength);
    }
  }
  Copy(block + insertAt, line, lineLength);
  return header ? textLength + lineLength : textLength + kRenameSectionLength + lineLength;
}

}  // namespace kiln
