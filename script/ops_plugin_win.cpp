// OP_CALL_DLL: an exported function of a DLL, called as a plug-in function
// (with the variables, the stack and the services record) or directly
// (no arguments, 0 means success).
#include <windows.h>

#include "format/script_image.h"
#include "script/expand.h"
#include "script/ops_plugin.h"
#include "script/plugins.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "script/string_stack.h"
#include "base/system_helpers_win.h"
#include "script/detail_log.h"
#include "script/frame_state.h"

namespace kiln {

namespace {

constexpr int32_t kNoFunctionText = LanguageString(8);
constexpr int32_t kCannotLoadText = LanguageString(9);
constexpr int32_t kOleUnusableText = LanguageString(24);

using PluginFunction = void(__cdecl*)(HWND parent, int32_t stringSize, char* variables,
                                      StackNode** stack, PluginExtra* extra);
// Self-registration entry points and the like; without arguments the
// calling conventions do not differ.
using DirectFunction = int32_t(WINAPI*)();

}  // namespace

// OP_CALL_DLL: function text p1 of the DLL at path p0 (the loaded module
// when raw p4 is set), as a plug-in function (raw p2 = 0) or directly,
// logging string reference p2 and the path; raw p3 keeps the DLL loaded.
int32_t OpCallDll(Operation& op) {
  op.failed = 1;
  // Code the plug-in runs through the services record reuses the
  // parameter slots and the instruction state: everything needed after
  // the call is copied out first.
  const int32_t directText = op.Raw(2);
  const bool keepLoaded = op.Raw(3) != 0;
  const bool useLoaded = op.Raw(4) != 0;
  const char* path = op.Path(0);
  if (RuntimeFlags[RF_OLE_STATUS] < 0) {
    LogDetail(path, kOleUnusableText);
    return 0;
  }
  const char* name = op.Text(1);

  HMODULE module = useLoaded ? GetModuleHandleA(path) : nullptr;
  // A reference this call takes to a module that registered before it is
  // one more than UnloadPlugins gives back; it is released below.
  bool extraReference = false;
  if (!module) {
    module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
      LogDetail(path, kCannotLoadText);
      return 0;
    }
    extraReference = IsPluginRegistered(module);
  }
  FARPROC function = GetProcAddress(module, name);
  if (!function) {
    LogDetail(name, kNoFunctionText);
  } else if (directText == 0) {
    op.failed = 0;
    ProcAs<PluginFunction>(function)(static_cast<HWND>(Frame.frameWindow), kTextSize, Variables[0],
                                     &StringStack, &PluginServices);
  } else {
    LogDetail(path, directText);
    op.failed = ProcAs<DirectFunction>(function)() != 0 ? 1 : 0;
  }
  if (!keepLoaded && (extraReference || !IsPluginRegistered(module))) FreeLibrary(module);
  return 0;
}

}  // namespace kiln
