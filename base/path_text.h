// Path and text helpers over ANSI strings that may hold double-byte
// characters. Pure byte logic: the lead-byte test is installed by the
// Windows layer (IsDBCSLeadByte) or by native tests (a code-page-936 test),
// so these build and run natively too.
//
// Every scan steps character by character, so that a trail byte equal to
// a backslash (0x5C) is never taken for a separator.
#ifndef KILN_BASE_PATH_TEXT_H
#define KILN_BASE_PATH_TEXT_H

#include <stdint.h>

namespace kiln {

using LeadByteTest = bool (*)(uint8_t byte);

// Bytes before the terminating zero.
int32_t TextLength(const char* text);
// The same, counting no further than `limit`.
int32_t BoundedLength(const char* text, int32_t limit);
// `c` with the ASCII capitals made small; every other byte as it is.
char AsciiLower(char c);

// Installs the lead-byte test; the default treats every byte as a character.
void SetLeadByteTest(LeadByteTest test);
bool IsLeadByte(uint8_t byte);

// One character forward; stays on the terminating zero.
char* CharNext(const char* p);
// One character back from `p`, never before `start`.
char* CharPrev(const char* start, const char* p);

// First character whose lead byte is `byte`, or the terminating zero.
char* FindChar(const char* text, char byte);
// 1 for "\\..." or a letter followed by a colon.
int IsAbsolutePath(const char* path);
// The part behind "X:\" or "\\server\share\", or null when there is none.
char* SkipRoot(char* path);
// Ascending copy of `count` bytes; nothing for count <= 0.
void CopyBytes(void* destination, const void* source, int32_t count);
// Removes control and reserved characters and trailing blanks and
// backslashes, keeping a "\\?\" prefix and the drive or "\\" start.
void CleanPath(char* path);
// Appends a backslash unless the path ends in one; returns the path.
char* AddBackslash(char* path);
// Cuts the path at its last backslash; returns the removed tail.
char* CutLastElement(char* path);
// Copies at most 8191 characters and a zero; returns the destination.
char* CopyString(char* destination, const char* source);
// Write `value` in decimal; return the characters written (at most 11 and
// 20, and the zero).
int FormatInt(char* output, int32_t value);
int FormatInt64(char* output, int64_t value);
// `dividend` / `divisor` and its remainder, by shifts and subtractions: on
// i686 a 64-bit division is otherwise a call into libgcc, which the stub
// does without. `divisor` must not be 0.
uint64_t DivideU64(uint64_t dividend, uint32_t divisor, uint32_t* remainder);
// First position where `needle` matches case-insensitively (ASCII letters
// folded), stepping by characters; null when none. `text` is not changed.
char* FindSubstringNoCase(char* text, const char* needle);

}  // namespace kiln

#endif
