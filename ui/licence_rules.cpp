#include "ui/licence_rules.h"

#include "format/script_image.h"

namespace kiln {

bool StartsAccepted(uint32_t pageFlags) {
  return (pageFlags & PF_ACCEPTED) != 0 || (pageFlags & PF_ACCEPT_CONTROL) == 0;
}

uint32_t WithAccepted(uint32_t pageFlags, bool accepted) {
  return accepted ? pageFlags | PF_ACCEPTED : pageFlags & ~uint32_t(PF_ACCEPTED);
}

LicenceData SplitLicenceData(const char* data) {
  if (data == nullptr || data[0] == 0) return {0, ""};
  return {int32_t(static_cast<signed char>(data[0])), data + 1};
}

int32_t NextLicencePiece(const char* text, uint32_t* position, char* buffer, int32_t size) {
  if (size <= 0) return 0;
  const char* from = text + *position;
  int32_t n = 0;
  while (n < size - 1 && from[n] != 0) {
    buffer[n] = from[n];
    ++n;
  }
  buffer[n] = 0;
  *position += uint32_t(n);
  return n;
}

bool LinkFits(int32_t first, int32_t end) {
  return uint32_t(end) - uint32_t(first) <= uint32_t(kMaxLinkChars);
}

}  // namespace kiln
