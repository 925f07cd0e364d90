/* A plug-in for the tests of the call instruction. Every function takes
 * its arguments from the string stack and pushes what it saw or got, so a
 * script (or a test) can check each part of the interface:
 *
 *   SetVariable  pops n and a text; variable n = the text; pushes "set n";
 *                raises the error counter through the flag words
 *   Arguments    pushes "<string size> <parent window>"
 *   RunCode      pops a code index; runs it; pushes the result
 *   CleanPath    pops a path; pushes it cleaned
 *   Register     pops a log file path; registers Notify; pushes the result
 *   Counter      (counter.cpp) pushes how often it has been called since
 *                the DLL was loaded
 *   ReturnZero, ReturnOne   direct calls: no arguments, a result
 *
 * RunCode, CleanPath and Register call the runtime's services through
 * service_call.h: a service that leaves the stack moved (a calling
 * convention other than the header's, on i686) makes them push
 * "stack moved by <n>" instead of their result.
 *
 * The log file collects "notify <reason> <dll name>" from the callback and,
 * once a path is known, "free <dll name>" when FreeLibrary unloads the DLL
 * or "exit <dll name>" when the process ends with it loaded. Every load
 * adds 1 to the environment variable KILN_TEST_PLUGIN_LOADS. */
#include "plugin_stack.h"
#include "service_call.h"

static HMODULE self;
static char logPath[KILN_STRING_SIZE];

static void AppendLog(const char *verb, const char *detail) {
  char file[MAX_PATH], line[MAX_PATH + 64];
  const char *name = file;
  const char *p;
  HANDLE log;
  DWORD written;
  if (!logPath[0]) return;
  GetModuleFileNameA(self, file, MAX_PATH);
  for (p = file; *p; p = CharNextA(p)) {
    if (*p == '\\') name = p + 1;
  }
  lstrcpyA(line, verb);
  if (detail) {
    lstrcatA(line, " ");
    lstrcatA(line, detail);
  }
  lstrcatA(line, " ");
  lstrcatA(line, name);
  lstrcatA(line, "\n");
  log = CreateFileA(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (log == INVALID_HANDLE_VALUE) return;
  WriteFile(log, line, (DWORD)lstrlenA(line), &written, NULL);
  CloseHandle(log);
}

static void CountLoad(void) {
  char text[24];
  int loads = 0;
  if (GetEnvironmentVariableA("KILN_TEST_PLUGIN_LOADS", text, sizeof text) > 0)
    loads = ParseDecimal(text);
  SetEnvironmentVariableA("KILN_TEST_PLUGIN_LOADS", FormatDecimal(text, loads + 1));
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    self = instance;
    CountLoad();
  } else if (reason == DLL_PROCESS_DETACH) {
    AppendLog(reserved ? "exit" : "free", NULL);
  }
  return TRUE;
}

/* The result of the service call just made, or the stack's complaint. */
static void PushServiceResult(KilnStackNode **stack, LONGLONG result) {
  char text[48];
  if (ServiceStackMoved() != 0) {
    lstrcpyA(text, "stack moved by ");
    PushText(stack, lstrcatA(text, FormatDecimal(text + 32, ServiceStackMoved())));
    return;
  }
  PushDecimal(stack, result);
}

static void KILN_PLUGIN_CALL Notify(int reason) {
  char text[24];
  AppendLog("notify", FormatDecimal(text, reason));
}

KILN_PLUGIN_FUNCTION(SetVariable) {
  char number[KILN_STRING_SIZE], text[KILN_STRING_SIZE];
  int n;
  (void)parent;
  PopText(stack, number);
  PopText(stack, text);
  n = ParseDecimal(number);
  if (n >= 0 && n < KILN_VAR_COUNT) lstrcpynA(KILN_VARIABLE(variables, n), text, stringSize);
  lstrcpyA(text, "set ");
  lstrcatA(text, number);
  PushText(stack, text);
  extra->flags[KILN_RF_ERROR_COUNT] += 1;
}

KILN_PLUGIN_FUNCTION(Arguments) {
  char text[64], window[24];
  (void)variables;
  (void)extra;
  FormatDecimal(text, stringSize);
  lstrcatA(text, " ");
  lstrcatA(text, FormatDecimal(window, (LONGLONG)(INT_PTR)parent));
  PushText(stack, text);
}

KILN_PLUGIN_FUNCTION(RunCode) {
  char index[KILN_STRING_SIZE];
  (void)parent;
  (void)stringSize;
  (void)variables;
  PopText(stack, index);
  PushServiceResult(stack, SERVICE_CALL2(extra->runCode, ParseDecimal(index), NULL));
}

KILN_PLUGIN_FUNCTION(CleanPath) {
  char path[KILN_STRING_SIZE];
  (void)parent;
  (void)stringSize;
  (void)variables;
  PopText(stack, path);
  SERVICE_CALL1(extra->cleanPath, path);
  if (ServiceStackMoved() != 0) {
    PushServiceResult(stack, 0);
    return;
  }
  PushText(stack, path);
}

KILN_PLUGIN_FUNCTION(Register) {
  (void)parent;
  (void)stringSize;
  (void)variables;
  PopText(stack, logPath);
  PushServiceResult(stack, SERVICE_CALL2(extra->registerCallback, self, Notify));
}

/* Zero-argument functions are called alike in either convention. */
__declspec(dllexport) int ReturnZero(void) { return 0; }
__declspec(dllexport) int ReturnOne(void) { return 1; }
