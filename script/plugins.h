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
// fifth argument. The records, reasons and results are those plug-ins are
// built against, from sdk/kiln_plugin.h.
#ifndef KILN_SCRIPT_PLUGINS_H
#define KILN_SCRIPT_PLUGINS_H

#include <windows.h>
#include <stdint.h>

#include "sdk/kiln_plugin.h"

namespace kiln {

// Reasons a callback receives: UnloadPlugins, right before the DLL is
// freed; the wizard frame has closed.
constexpr int32_t NOTIFY_UNLOAD = KILN_NOTIFY_UNLOAD;
constexpr int32_t NOTIFY_WIZARD_CLOSED = KILN_NOTIFY_WIZARD_CLOSED;

// Results of RegisterPluginCallback; REGISTER_ALREADY: the module has a
// node, nothing changed.
constexpr int32_t REGISTER_ADDED = KILN_REGISTER_ADDED;
constexpr int32_t REGISTER_ALREADY = KILN_REGISTER_ALREADY;
constexpr int32_t REGISTER_NO_MEMORY = KILN_REGISTER_NO_MEMORY;

// Called with the caller removing the argument; the result is ignored.
using PluginCallback = KilnPluginCallback;
// flags (RuntimeFlags), runCode, cleanPath and registerCallback.
using PluginExtra = KilnPluginExtra;

struct PluginCallbackNode {
  PluginCallbackNode* next;
  PluginCallback callback;
  HMODULE module;
};

// The head of the list; null while no plug-in has registered.
extern PluginCallbackNode* PluginCallbacks;
// The services record handed to every plug-in function, filled by
// ConnectPluginServices (ConnectRunnerSystem calls it at start).
extern PluginExtra PluginServices;
void ConnectPluginServices();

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
