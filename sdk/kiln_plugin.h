/*
 * kiln_plugin.h: the interface between a Kiln installer and its plug-ins.
 *
 * A plug-in is a DLL whose exported functions the installer calls by name
 * (the call_dll instruction). The installer loads the DLL, calls the
 * function and, unless the DLL registered a callback or the script asked
 * to keep it, frees it again right away: global data starts afresh on the
 * next call.
 *
 * A plug-in function, as the installer calls it (cdecl: the caller removes
 * the arguments; any result is ignored):
 *
 *   KILN_PLUGIN_FUNCTION(Name) {
 *     ...
 *   }
 *
 *   parent      the wizard's frame window, or NULL when there is none
 *   stringSize  KILN_STRING_SIZE (8192): the size of every variable and
 *               every stack entry, terminating zero included
 *   variables   KILN_VAR_COUNT (40) texts of stringSize bytes lying one
 *               after the other: variable i starts at variables +
 *               stringSize * i (KILN_VARIABLE)
 *   stack       the address of the head pointer of the string stack
 *   extra       the installer's services, KilnPluginExtra below
 *
 * A plug-in reports failure by raising the error counter,
 * extra->flags[KILN_RF_ERROR_COUNT].
 *
 * The string stack is a singly linked list of KilnStackNode blocks, top
 * first. Every node is allocated with GlobalAlloc(GPTR, sizeof(KilnStackNode))
 * and released with GlobalFree: a plug-in pushes nodes it allocates that
 * way and frees the nodes it pops.
 *
 * Everything here is laid out in pointer-sized fields: 4 bytes on i686
 * (the shipped installers), 8 on x86_64.
 */
#ifndef KILN_PLUGIN_H
#define KILN_PLUGIN_H

#include <stddef.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Calling conventions: plug-in functions and callbacks are cdecl, the
 * installer's services are stdcall (the called function removes its
 * arguments). Both mean the same on x86_64. */
#define KILN_PLUGIN_CALL __cdecl
#define KILN_SERVICE_CALL __stdcall

#ifdef __cplusplus
#define KILN_PLUGIN_EXTERN extern "C"
#else
#define KILN_PLUGIN_EXTERN
#endif

#define KILN_STRING_SIZE 8192

/* Variable indices. 0 to 19 and 31 to 39 are the script's own; the others
 * have fixed roles. The installer cleans the paths among them when a
 * script reads them, not when a plug-in does. */
enum {
  KILN_VAR_0 = 0,
  KILN_VAR_1 = 1,
  KILN_VAR_2 = 2,
  KILN_VAR_3 = 3,
  KILN_VAR_4 = 4,
  KILN_VAR_5 = 5,
  KILN_VAR_6 = 6,
  KILN_VAR_7 = 7,
  KILN_VAR_8 = 8,
  KILN_VAR_9 = 9,
  KILN_VAR_10 = 10,
  KILN_VAR_11 = 11,
  KILN_VAR_12 = 12,
  KILN_VAR_13 = 13,
  KILN_VAR_14 = 14,
  KILN_VAR_15 = 15,
  KILN_VAR_16 = 16,
  KILN_VAR_17 = 17,
  KILN_VAR_18 = 18,
  KILN_VAR_19 = 19,
  KILN_VAR_COMMAND_LINE = 20,
  KILN_VAR_INSTALL_DIR = 21,
  KILN_VAR_OUTPUT_DIR = 22,
  KILN_VAR_EXE_DIR = 23,
  KILN_VAR_LANGUAGE = 24,
  KILN_VAR_TEMP = 25,
  KILN_VAR_PLUGINS_DIR = 26,
  KILN_VAR_EXE_PATH = 27,
  KILN_VAR_EXE_FILE = 28,
  /* The buffer of 29 is not used: scripts read the frame window's handle
   * there, which a plug-in has as `parent`. */
  KILN_VAR_PARENT_WINDOW = 29,
  KILN_VAR_CLICK_TEXT = 30,
  KILN_VAR_COUNT = 40
};

/* Variable `index` of the `variables` a plug-in function receives. */
#define KILN_VARIABLE(variables, index) ((variables) + (size_t)KILN_STRING_SIZE * (size_t)(index))

/* Word numbers of the 16 signed 32-bit flag words at extra->flags. */
enum {
  KILN_RF_AUTO_CLOSE = 0,
  KILN_RF_ALL_USERS = 1,
  KILN_RF_ERROR_COUNT = 2,
  KILN_RF_ABORTED = 3,
  KILN_RF_REBOOT_NEEDED = 4,
  KILN_RF_REBOOT_AT_EXIT = 5,
  KILN_RF_RESERVED_6 = 6,
  KILN_RF_VERSION_WORD = 7,
  KILN_RF_SILENT = 8,
  KILN_RF_INSTALL_DIR_ERROR = 9,
  KILN_RF_RIGHT_TO_LEFT = 10,
  KILN_RF_EXIT_CODE = 11,
  KILN_RF_REGISTRY_VIEW = 12,
  KILN_RF_DETAIL_LOG_MODE = 13,
  KILN_RF_OLE_STATUS = 14,
  KILN_RF_RESERVED_15 = 15,
  KILN_RF_WORD_COUNT = 16
};

/* What runCode returns when the code it ran aborted; otherwise 0. */
#define KILN_CODE_ABORT 0x7FFFFFFF

/* Reasons a registered callback receives. */
enum {
  KILN_NOTIFY_UNLOAD = 0,       /* the installer exits; the DLL is freed next */
  KILN_NOTIFY_WIZARD_CLOSED = 1 /* the wizard has closed (never in a silent run) */
};

/* Results of registerCallback. */
enum {
  KILN_REGISTER_ADDED = 0,
  KILN_REGISTER_ALREADY = 1, /* the module has a callback already; nothing changed */
  KILN_REGISTER_NO_MEMORY = -1
};

typedef struct KilnStackNode {
  struct KilnStackNode *next; /* the node below, or NULL */
  char text[KILN_STRING_SIZE];
} KilnStackNode;

typedef void(KILN_PLUGIN_CALL *KilnPluginCallback)(int reason);

/* Runs the script's code from `codeIndex` (counted from 0) until its
 * return; `progressBar` is a progress bar to advance, or NULL. Returns 0,
 * or KILN_CODE_ABORT. */
typedef int(KILN_SERVICE_CALL *KilnRunCodeFunction)(int codeIndex, HWND progressBar);
/* Cleans the path in place (a buffer of KILN_STRING_SIZE bytes): control
 * and reserved characters and trailing blanks and backslashes go. */
typedef void(KILN_SERVICE_CALL *KilnCleanPathFunction)(char *path);
/* Keeps `module` loaded until the installer exits and has `callback`
 * notified (newest registration first). Returns a KILN_REGISTER_ result. */
typedef int(KILN_SERVICE_CALL *KilnRegisterCallbackFunction)(HMODULE module,
                                                             KilnPluginCallback callback);

typedef struct KilnPluginExtra {
  int *flags; /* word 0 of the 16 flag words (KILN_RF_) */
  KilnRunCodeFunction runCode;
  KilnCleanPathFunction cleanPath;
  KilnRegisterCallbackFunction registerCallback;
} KilnPluginExtra;

typedef void(KILN_PLUGIN_CALL *KilnPluginFunction)(HWND parent, int stringSize, char *variables,
                                                   KilnStackNode **stack, KilnPluginExtra *extra);

/* Defines exported plug-in function `name`, unmangled in C++ too. */
#define KILN_PLUGIN_FUNCTION(name)                                     \
  KILN_PLUGIN_EXTERN __declspec(dllexport) void KILN_PLUGIN_CALL name( \
      HWND parent, int stringSize, char *variables, KilnStackNode **stack, KilnPluginExtra *extra)

/* The layout above, checked where it is compiled. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define KILN_PLUGIN_ASSERT(condition, message) static_assert(condition, message)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KILN_PLUGIN_ASSERT(condition, message) _Static_assert(condition, message)
#else
#define KILN_PLUGIN_ASSERT_NAME(line) kiln_plugin_assert_##line
#define KILN_PLUGIN_ASSERT_LINE(line) KILN_PLUGIN_ASSERT_NAME(line)
#define KILN_PLUGIN_ASSERT(condition, message) \
  typedef char KILN_PLUGIN_ASSERT_LINE(__LINE__)[(condition) ? 1 : -1]
#endif

KILN_PLUGIN_ASSERT(sizeof(int) == 4, "flag words and results are 32 bits");
KILN_PLUGIN_ASSERT(offsetof(KilnStackNode, text) == sizeof(void *), "text follows next");
KILN_PLUGIN_ASSERT(sizeof(KilnStackNode) == sizeof(void *) + KILN_STRING_SIZE, "node size");
KILN_PLUGIN_ASSERT(offsetof(KilnPluginExtra, runCode) == sizeof(void *), "runCode is field 1");
KILN_PLUGIN_ASSERT(offsetof(KilnPluginExtra, cleanPath) == 2 * sizeof(void *),
                   "cleanPath is field 2");
KILN_PLUGIN_ASSERT(offsetof(KilnPluginExtra, registerCallback) == 3 * sizeof(void *),
                   "registerCallback is field 3");
KILN_PLUGIN_ASSERT(sizeof(KilnPluginExtra) == 4 * sizeof(void *), "four pointer-sized fields");
#if defined(_M_IX86) || defined(__i386__)
KILN_PLUGIN_ASSERT(sizeof(KilnStackNode) == 8196, "i686 stack nodes are 8196 bytes");
KILN_PLUGIN_ASSERT(sizeof(KilnPluginExtra) == 16, "i686 extra record is 16 bytes");
#elif defined(_M_X64) || defined(__x86_64__)
KILN_PLUGIN_ASSERT(sizeof(KilnStackNode) == 8200, "x86_64 stack nodes are 8200 bytes");
KILN_PLUGIN_ASSERT(sizeof(KilnPluginExtra) == 32, "x86_64 extra record is 32 bytes");
#endif

#ifdef __cplusplus
}
#endif

#endif /* KILN_PLUGIN_H */
