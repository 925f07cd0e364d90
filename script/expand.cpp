// ExpandString: an encoded string of the image turned into text in the
// ExpansionArea. Items are produced in place at the write position, nested
// language strings included, so the text built so far is never disturbed
// and nothing is allocated. The area is twice a text long: an item that
// starts before the 8192 mark can be a whole text long and still fit.
#include "script/expand.h"

#include <stdint.h>

#include "script/runtime_state.h"
#include "script/script_image.h"
#include "base/path_text.h"

namespace kiln {

char ExpansionArea[kExpansionAreaSize];
char ParamSlots[kParamSlotCount][kTextSize];
FolderCodeFunction FolderCodeHook;
FrameHandleFunction FrameHandleHook;

namespace {

// What is left of the current expansion's item allowance.
int32_t ItemsLeft;

const char kQuickLaunchSuffix[] = "\\Microsoft\\Internet Explorer\\Quick Launch";

bool InsideArea(const char* p) {
  uintptr_t start = uintptr_t(ExpansionArea);
  return uintptr_t(p) >= start && uintptr_t(p) - start < uintptr_t(kExpansionAreaSize);
}

// Appends `text` to the item at `out`, cut where the area ends.
void AppendWithinArea(char* out, const char* text) {
  char* end = out + TextLength(out);
  char* last = ExpansionArea + kExpansionAreaSize - 1;
  while (*text && end < last) *end++ = *text++;
  *end = 0;
}

char* Expand(char* dest, int32_t ref, int depth);

void VariableItem(char* out, uint32_t n) {
  *out = 0;
  if (n >= VAR_COUNT) return;
  // The handle is computed afresh; the variable's own buffer plays no part.
  if (n == VAR_PARENT_WINDOW) {
    FormatInt(out, FrameHandleHook ? FrameHandleHook() : 0);
    return;
  }
  CopyString(out, Variables[n]);
  if (n >= VAR_INSTALL_DIR && n <= VAR_EXE_PATH) CleanPath(out);
}

void LanguageItem(char* out, uint32_t n, int depth) {
  *out = 0;
  if (depth < kMaxExpansionDepth) Expand(out, -int32_t(n) - 1, depth + 1);
}

void FolderItem(char* out, uint8_t b1, uint8_t b2, int depth) {
  *out = 0;
  if (!FolderCodeHook) return;
  FolderCodeHook(out, b1, b2);
  // A registry-based code falls back on b2 as a signed string reference.
  if ((b1 & FOLDER_REGISTRY_BIT) && *out == 0 && depth < kMaxExpansionDepth)
    Expand(out, int8_t(b2), depth + 1);
  if (*out && b2 == FOLDER_QUICK_LAUNCH) AppendWithinArea(out, kQuickLaunchSuffix);
  CleanPath(out);
}

char* Expand(char* dest, int32_t ref, int depth) {
  const uint8_t* source = reinterpret_cast<const uint8_t*>(ResolveStringRef(ref));
  bool inPlace = InsideArea(dest);
  char* out = inPlace ? dest : ExpansionArea;
  while (*source) {
    // Tested before every item: an item that starts before the mark is
    // written whole.
    if (out - ExpansionArea >= kTextSize || ItemsLeft == 0) break;
    uint8_t code = *source++;
    if (code < STR_ESCAPE) {
      *out++ = char(code);
      continue;
    }
    // Each byte is tested for the terminator before the next one is read.
    if (code == STR_ESCAPE) {
      if (*source == 0) break;
      *out++ = char(*source++);
      continue;
    }
    uint8_t b1 = source[0];
    if (b1 == 0) break;
    uint8_t b2 = source[1];
    if (b2 == 0) break;
    source += 2;
    --ItemsLeft;
    uint32_t n = uint32_t(b2 & 0x7F) * 128 + (b1 & 0x7F);
    if (code == STR_VARIABLE) {
      VariableItem(out, n);
    } else if (code == STR_LANGUAGE) {
      LanguageItem(out, n, depth);
    } else {
      FolderItem(out, b1, b2, depth);
    }
    out += TextLength(out);
  }
  *out = 0;
  // Built apart and copied last, so a string may read the very variable it
  // is expanded into.
  if (!inPlace && dest) return CopyString(dest, ExpansionArea);
  return ExpansionArea;
}

}  // namespace

char* ExpandString(char* dest, int32_t ref) {
  ItemsLeft = kMaxExpansionItems;
  return Expand(dest, ref, 0);
}

}  // namespace kiln
