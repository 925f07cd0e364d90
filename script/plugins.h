// Plug-in services and the list of plug-ins that stay loaded.
//
// A plug-in that registers a callback keeps its DLL loaded until the
// installer exits; the list holds one node per such module, newest first:
//
//   PluginCallbacks -> { next, callback, module } -> ... -> null
//
// Nodes are zero-filled GlobalAlloc blocks of three pointer-sized fields
// (12 bytes on i686, 24 on x86_64), released with GlobalFree.
//
// PluginServices is the record every plug-in function receives as its
// fifth argument; sdk/kiln_plugin.h publishes its layout as
// KilnPluginExtra, and plugins_win.cpp checks that both agree.
#ifndef KILN_SCRIPT_PLUGINS_H
#define KILN_SCRIPT_PLUGINS_H

#include <windows.h>
#include <stdint.h>

namespace kiln {

// Reasons a callback receives.
enum PluginNotifyReason : int32_t {
  NOTIFY_UNLOAD = 0,         // UnloadPlugins, right before the DLL is freed
  NOTIFY_WIZARD_CLOSED = 1,  // after the wizard frame has closed
};

// Results of RegisterPluginCallback.
enum : int32_t {
  REGISTER_ADDED = 0,
  REGISTER_ALREADY = 1,  // the module has a node; nothing changed
  REGISTER_NO_MEMORY = -1,
};

// Called with the caller removing the argument; the result is ignored.
using PluginCallback = void(__cdecl*)(int32_t reason);

struct PluginCallbackNode {
  PluginCallbackNode* next;
  PluginCallback callback;
  HMODULE module;
};

struct PluginExtra {
  int32_t* flags;  // RuntimeFlags
  int32_t(WINAPI* runCode)(int32_t codeIndex, HWND progressBar);
  void(WINAPI* cleanPath)(char* path);
  int32_t(WINAPI* registerCallback)(HMODULE module, PluginCallback callback);
};

// The head of the list; null while no plug-in has registered.
extern PluginCallbackNode* PluginCallbacks;
// The services record handed to every plug-in function.
extern PluginExtra PluginServices;

// Adds a node for `module` in front of the list. Returns REGISTER_ADDED,
// REGISTER_ALREADY when the module has a node, or REGISTER_NO_MEMORY.
int32_t WINAPI RegisterPluginCallback(HMODULE module, PluginCallback callback);
// True when `module` has a node: the call instruction then leaves it loaded.
bool IsPluginRegistered(HMODULE module);
// Calls every callback with `reason`, newest registration first.
void NotifyPlugins(int32_t reason);
// NotifyPlugins(NOTIFY_UNLOAD), then frees every module and node, newest
// first, and empties the list.
void UnloadPlugins();

}  // namespace kiln

#endif
