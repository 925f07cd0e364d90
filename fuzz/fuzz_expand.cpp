// String expansion over the strings of an arbitrary script image that
// passes validation, compared with a plain model of the encoding
// (script/expand.h) built with std::string:
//
//   literal bytes; 252 x; 253 variable; 254 shell folder (a registry code
//   whose value is empty falls back on string b2, and the Quick Launch
//   code gets its suffix); 255 language string, nested at most 16 deep;
//   an item is written only while the text so far (counted from the start
//   of the outermost expansion) is below 8192 bytes; the whole expansion
//   stays below the 16384 bytes of the area, and a copy to a buffer keeps
//   the first 8191 characters; after 8192 items (nested ones included) the
//   expansion ends.
//
// The first language strings of the first two tables and the first
// strings of the block are expanded, into an exact-size buffer and in the
// area. Variables and folders are long enough to reach both limits.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "base/path_text.h"
#include "fuzz/bound_image.h"
#include "script/expand.h"
#include "script/runtime_state.h"
#include "script/script_image.h"

namespace {

using namespace kiln;

constexpr int32_t kFrameHandle = 0x40056;
// Expansions checked per table and in the string block: enough for every
// string of a small image, few enough to keep the runs quick.
constexpr uint32_t kChecked = 40;
const char kQuickLaunchSuffix[] = "\\Microsoft\\Internet Explorer\\Quick Launch";

void Expect(bool condition) {
  if (!condition) abort();
}

// Odd codes give a folder as long as a text may be; registry codes with an
// odd value name give none, so the fallback is taken.
void Folder(char* out, uint8_t b1, uint8_t b2) {
  if (b1 & FOLDER_REGISTRY_BIT) {
    if (b1 & 1) {
      *out = 0;
    } else {
      strcpy(out, "D:\\Registry\\\\value\\");
    }
    return;
  }
  if (b1 & 1) {
    memset(out, 'f', kTextSize - 1);
    out[kTextSize - 1] = 0;
    return;
  }
  const char digits[] = "0123456789abcdef";
  const char folder[] = {'C', ':', '\\', 'f', digits[b1 >> 4], digits[b2 & 15], '\\', 0};
  memcpy(out, folder, sizeof folder);
}

int32_t FrameHandle() { return kFrameHandle; }

std::string Cleaned(const std::string& path) {
  static char buffer[kExpansionAreaSize];
  memcpy(buffer, path.c_str(), path.size() + 1);
  CleanPath(buffer);
  return buffer;
}

std::string ModelExpand(int32_t ref, int depth, size_t base);
int itemsLeft;

std::string VariableModel(uint32_t n) {
  if (n >= uint32_t(VAR_COUNT)) return "";
  if (n == uint32_t(VAR_PARENT_WINDOW)) return std::to_string(kFrameHandle);
  std::string text(Variables[n], strnlen(Variables[n], kTextSize - 1));
  return n >= uint32_t(VAR_INSTALL_DIR) && n <= uint32_t(VAR_EXE_PATH) ? Cleaned(text) : text;
}

std::string FolderModel(uint8_t b1, uint8_t b2, int depth, size_t base) {
  char raw[kTextSize];
  Folder(raw, b1, b2);
  std::string item = raw;
  if ((b1 & FOLDER_REGISTRY_BIT) && item.empty() && depth < kMaxExpansionDepth)
    item = ModelExpand(int8_t(b2), depth + 1, base);
  if (!item.empty() && b2 == FOLDER_QUICK_LAUNCH) {
    item += kQuickLaunchSuffix;
    const size_t room = kExpansionAreaSize - 1 - base;
    if (item.size() > room) item.resize(room);
  }
  return Cleaned(item);
}

std::string ModelExpand(int32_t ref, int depth, size_t base) {
  const uint8_t* source = reinterpret_cast<const uint8_t*>(ResolveStringRef(ref));
  std::string out;
  while (*source && base + out.size() < size_t(kTextSize) && itemsLeft > 0) {
    const uint8_t code = *source++;
    if (code < STR_ESCAPE) {
      out += char(code);
      continue;
    }
    if (code == STR_ESCAPE) {
      if (*source == 0) break;
      out += char(*source++);
      continue;
    }
    const uint8_t b1 = source[0];
    if (b1 == 0) break;
    const uint8_t b2 = source[1];
    if (b2 == 0) break;
    source += 2;
    --itemsLeft;
    const uint32_t n = uint32_t(b2 & 0x7F) * 128 + (b1 & 0x7F);
    if (code == STR_VARIABLE) {
      out += VariableModel(n);
    } else if (code == STR_LANGUAGE) {
      if (depth < kMaxExpansionDepth)
        out += ModelExpand(-int32_t(n) - 1, depth + 1, base + out.size());
    } else {
      out += FolderModel(b1, b2, depth, base + out.size());
    }
  }
  return out;
}

void FillVariables() {
  for (int n = 0; n < VAR_COUNT; ++n) {
    const size_t length = size_t(n) * 211 % 900;
    memset(Variables[n], 'a' + n % 26, length);
    Variables[n][length] = 0;
  }
  memset(Variables[0], 'v', kTextSize - 1);
  Variables[0][kTextSize - 1] = 0;
  strcpy(Variables[VAR_INSTALL_DIR], "C:\\Program Files\\\\Fuzz\\");
  memset(Variables[VAR_TEMP], 't', kTextSize - 1);
  Variables[VAR_TEMP][kTextSize - 1] = 0;
  strcpy(Variables[VAR_LANGUAGE], "\xFC\xFD\xFE\xFF");
}

char* destination;

void CheckExpansion(int32_t ref) {
  itemsLeft = kMaxExpansionItems;
  const std::string expected = ModelExpand(ref, 0, 0);
  Expect(expected.size() < size_t(kExpansionAreaSize));
  const char* inArea = ExpandString(nullptr, ref);
  Expect(inArea == ExpansionArea && expected == inArea);
  Expect(ExpandString(destination, ref) == destination);
  Expect(expected.compare(0, kTextSize - 1, destination) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Exactly one text long: ASan reports a write past it.
  destination = static_cast<char*>(malloc(kTextSize));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t* image = fuzz::BindImageCopy(data, size);
  if (!image) return 0;
  FolderCodeHook = Folder;
  FrameHandleHook = FrameHandle;
  FillVariables();

  for (uint32_t j = 0; j < Blocks[BLOCK_LANGUAGES].count && j < 2; ++j) {
    LanguageStrings = LanguageTableAt(j) + kLanguageTableHeadSize;
    const uint32_t strings = LanguageStringCount();
    for (uint32_t k = 0; k <= strings && k < kChecked; ++k)
      CheckExpansion(LanguageString(int32_t(k)));
  }
  // The start of every string in the block, and past its end.
  const uint8_t* strings = Blocks[BLOCK_STRINGS].address;
  uint32_t checked = 0;
  for (uint32_t offset = 0; offset < StringBlockSize && checked < kChecked; ++offset) {
    if (offset == 0 || strings[offset - 1] == 0) {
      CheckExpansion(int32_t(offset));
      ++checked;
    }
  }
  CheckExpansion(int32_t(StringBlockSize));

  FolderCodeHook = nullptr;
  FrameHandleHook = nullptr;
  fuzz::ReleaseImage(image);
  return 0;
}
