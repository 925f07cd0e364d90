// What the licence page decides without windows: whether the licence counts
// as accepted, the licence data's format byte and text, the pieces the
// text is streamed into its control in, and which links may be opened.
#ifndef KILN_UI_LICENCE_RULES_H
#define KILN_UI_LICENCE_RULES_H

#include <stdint.h>

namespace kiln {

// Accepted when the page says so, or when it has no accept control at all.
bool StartsAccepted(uint32_t pageFlags);
// The page's flags after its accept control changed to `accepted`.
uint32_t WithAccepted(uint32_t pageFlags, bool accepted);

struct LicenceData {
  int32_t format;    // the stream format: 1 plain text, 2 RTF; 0 for no data
  const char* text;  // zero-terminated
};
// Splits raw licence data into its format byte (sign-extended) and its
// text. Data without even a format byte is an empty plain text, never a
// read past the string's end.
LicenceData SplitLicenceData(const char* data);

// Copies the next piece of `text`, from `*position`, into `buffer` (at
// most size - 1 bytes and a terminating zero) and moves `*position` past
// it; returns its length, 0 at the end.
int32_t NextLicencePiece(const char* text, uint32_t* position, char* buffer, int32_t size);

// Longest link text, in characters, that a click opens.
constexpr int32_t kMaxLinkChars = 0x3FFF;
// Bytes for a link's text in the ANSI code page: two for each character
// in a double-byte code page, and the terminating zero.
constexpr int32_t kLinkBufferSize = 2 * (kMaxLinkChars + 1);
// Whether the character range [first, end) is short enough to open.
bool LinkFits(int32_t first, int32_t end);

}  // namespace kiln

#endif
