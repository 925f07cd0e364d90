/*
 * Gives plug-ins a small table of runtime services and keeps a linked list of the modules that
 * registered through it. ConnectPluginServices fills the table, so it must run before a plug-in is
 * handed PluginServices. Registration adds nodes to PluginCallbacks, NotifyPlugins walks them, and
 * UnloadPlugins sends a last notification before it releases modules and nodes. The compile-time
 * checks at the end tie the runtime's layouts and numbers to the plug-in header.
 */
#include "script/plugins.h"

#include <stddef.h>

#include "script/code_runner.h"
#include "script/runtime_state.h"
#include "script/string_stack.h"
#include "base/path_text.h"

namespace kiln {

namespace {

// The WINAPI wrappers give plug-ins a fixed calling convention, whatever the runtime's own
// functions use.
int32_t WINAPI RunCodeForPlugin(int32_t codeIndex, HWND progressBar) {
  return RunCode(codeIndex, progressBar);
}

void WINAPI CleanPathForPlugin(char* path) { CleanPath(path); }

}  // namespace

PluginCallbackNode* PluginCallbacks;

PluginExtra PluginServices;

void ConnectPluginServices() {
  // RuntimeFlags decays to its address here, so plug-ins reach the live flag words, not a
  // snapshot.
  static constexpr PluginExtra kServices = {RuntimeFlags, RunCodeForPlugin, CleanPathForPlugin,
                                            RegisterPluginCallback};
  PluginServices = kServices;
}

// New nodes go to the front: modules registered as A, then B are notified as B, then A. One node
// per module also means one FreeLibrary per module in UnloadPlugins.
int32_t WINAPI RegisterPluginCallback(HMODULE module, PluginCallback callback) {
  if (IsPluginRegistered(module)) return REGISTER_ALREADY;
  auto* node = static_cast<PluginCallbackNode*>(GlobalAlloc(GPTR, sizeof(PluginCallbackNode)));
  if (!node) return REGISTER_NO_MEMORY;
  node->callback = callback;
  node->module = module;
  node->next = PluginCallbacks;
  PluginCallbacks = node;
  return REGISTER_ADDED;
}

bool IsPluginRegistered(HMODULE module) {
  for (PluginCallbackNode* node = PluginCallbacks; node; node = node->next) {
    if (node->module == module) return true;
  }
  return false;
}

void NotifyPlugins(int32_t reason) {
  // A plug-in may register without a callback only to stay loaded.
  for (PluginCallbackNode* node = PluginCallbacks; node; node = node->next) {
    if (node->callback) node->callback(reason);
  }
}

void UnloadPlugins() {
  NotifyPlugins(NOTIFY_UNLOAD);
  PluginCallbackNode* node = PluginCallbacks;
  // The global list is emptied first, so a lookup made while the modules unload finds no node that
  // is already freed.
  PluginCallbacks = nullptr;
  while (node) {
    // Read before GlobalFree, since the node is gone afterwards.
    PluginCallbackNode* next = node->next;
    FreeLibrary(node->module);
    GlobalFree(node);
    node = next;
  }
}

// Plug-ins are built against sdk/kiln_plugin.h alone: the runtime's own
// records and numbers must keep its layout and values.
static_assert(sizeof(PluginCallbackNode) == 3 * sizeof(void*), "three pointer-sized fields");
static_assert(sizeof(StackNode) == sizeof(KilnStackNode), "stack node size");
static_assert(offsetof(StackNode, text) == offsetof(KilnStackNode, text), "stack node text");
static_assert(sizeof(Variables) == KILN_VAR_COUNT * KILN_STRING_SIZE, "variables");
static_assert(sizeof(RuntimeFlags) == KILN_RF_WORD_COUNT * sizeof(int), "flag words");
static_assert(CODE_ABORT == KILN_CODE_ABORT, "abort result");

// The numbers plug-ins use for variables and flag words.
constexpr int kVariableNumbers[][2] = {
    {VAR_COMMAND_LINE, KILN_VAR_COMMAND_LINE}, {VAR_INSTALL_DIR, KILN_VAR_INSTALL_DIR},
    {VAR_OUTPUT_DIR, KILN_VAR_OUTPUT_DIR},     {VAR_EXE_DIR, KILN_VAR_EXE_DIR},
    {VAR_LANGUAGE, KILN_VAR_LANGUAGE},         {VAR_TEMP, KILN_VAR_TEMP},
    {VAR_PLUGINS_DIR, KILN_VAR_PLUGINS_DIR},   {VAR_EXE_PATH, KILN_VAR_EXE_PATH},
    {VAR_EXE_FILE, KILN_VAR_EXE_FILE},         {VAR_PARENT_WINDOW, KILN_VAR_PARENT_WINDOW},
    {VAR_CLICK_TEXT, KILN_VAR_CLICK_TEXT},     {VAR_COUNT, KILN_VAR_COUNT},
};
constexpr int kFlagWordNumbers[][2] = {
    {RF_AUTO_CLOSE, KILN_RF_AUTO_CLOSE},
    {RF_ALL_USERS, KILN_RF_ALL_USERS},
    {RF_ERROR_COUNT, KILN_RF_ERROR_COUNT},
    {RF_ABORTED, KILN_RF_ABORTED},
    {RF_REBOOT_NEEDED, KILN_RF_REBOOT_NEEDED},
    {RF_REBOOT_AT_EXIT, KILN_RF_REBOOT_AT_EXIT},
    {RF_RESERVED_6, KILN_RF_RESERVED_6},
    {RF_VERSION_WORD, KILN_RF_VERSION_WORD},
    {RF_SILENT, KILN_RF_SILENT},
    {RF_INSTALL_DIR_ERROR, KILN_RF_INSTALL_DIR_ERROR},
    {RF_RIGHT_TO_LEFT, KILN_RF_RIGHT_TO_LEFT},
    {RF_EXIT_CODE, KILN_RF_EXIT_CODE},
    {RF_REGISTRY_VIEW, KILN_RF_REGISTRY_VIEW},
    {RF_DETAIL_LOG_MODE, KILN_RF_DETAIL_LOG_MODE},
    {RF_OLE_STATUS, KILN_RF_OLE_STATUS},
    {RF_RESERVED_15, KILN_RF_RESERVED_15},
    {RF_WORD_COUNT, KILN_RF_WORD_COUNT},
};

// Evaluated by the compiler: a single pair whose two numbers differ, say 3 and 4, gives false and
// stops the build.
template <size_t N>
constexpr bool PairsAgree(const int (&pairs)[N][2]) {
  for (size_t i = 0; i < N; ++i) {
    if (pairs[i][0] != pairs[i][1]) return false;
  }
  return true;
}

static_assert(PairsAgree(kVariableNumbers), "variable numbers");
static_assert(PairsAgree(kFlagWordNumbers), "flag word numbers");

}  // namespace kiln
