// The runner's system functions on a host without Win32: portable
// equivalents, close enough for the instruction logic to run and be tested
// natively. There is no frame, message box or progress bar here.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "base/path_text.h"
#include "script/runner_system.h"

namespace kiln {

namespace {

// The letter folded, as a byte value: lstrcmpiA's order for ASCII text.
int Folded(unsigned char c) { return static_cast<unsigned char>(AsciiLower(char(c))); }

int CompareNoCase(const char* a, const char* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  while (*x && Folded(*x) == Folded(*y)) ++x, ++y;
  return Folded(*x) - Folded(*y);
}

int Compare(const char* a, const char* b) { return strcmp(a, b); }

// %NAME% is replaced by the environment variable NAME; a name that is not
// set, and a lone %, stay as they are (as on Windows).
uint32_t ExpandEnvironment(const char* text, char* out, uint32_t size) {
  uint32_t needed = 0;
  auto put = [&](const char* from, size_t count) {
    for (size_t i = 0; i < count; ++i, ++needed) {
      if (needed + 1 < size) out[needed] = from[i];
    }
  };
  while (*text) {
    const char* close = *text == '%' ? strchr(text + 1, '%') : nullptr;
    if (close && close > text + 1) {
      char name[256];
      size_t length = size_t(close - text - 1);
      const char* value = nullptr;
      if (length < sizeof name) {
        memcpy(name, text + 1, length);
        name[length] = 0;
        value = getenv(name);
      }
      if (value) {
        put(value, strlen(value));
        text = close + 1;
        continue;
      }
    }
    put(text, 1);
    ++text;
  }
  if (size > 0) out[needed < size ? needed : size - 1] = 0;
  return needed + 1;
}

void Sleep(uint32_t milliseconds) {
  timespec span = {time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  nanosleep(&span, nullptr);
}

void Quit() {}

int ShowMessage(const char*, uint32_t) { return 1; }  // IDOK

void SetProgress(void*, int32_t) {}

void* AllocateZeroed(uint32_t size) { return calloc(1, size); }

void Release(void* block) { free(block); }

void Step() {}

}  // namespace

RunnerSystem System = {CompareNoCase, Compare,     ExpandEnvironment, Sleep,   Quit,
                       ShowMessage,   SetProgress, AllocateZeroed,    Release, Step};

}  // namespace kiln
