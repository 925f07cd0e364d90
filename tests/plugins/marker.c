/* A DLL that only says it was loaded: on attach it creates the file
   "<its own file name>.loaded" in the folder KILN_MARKER_DIR names. Planted
   under the names of system DLLs, it shows whether a program loaded a DLL
   from a folder it should not search. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char path[MAX_PATH * 2];
  DWORD length = GetEnvironmentVariableA("KILN_MARKER_DIR", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  char own[MAX_PATH];
  DWORD ownLength = GetModuleFileNameA(instance, own, MAX_PATH);
  if (ownLength == 0 || ownLength >= MAX_PATH) return TRUE;
  const char* name = own + ownLength;
  while (name > own && name[-1] != '\\' && name[-1] != '/') --name;
  lstrcatA(path, "\\");
  lstrcatA(path, name);
  lstrcatA(path, ".loaded");
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return TRUE;
}

/* For rundll32, which the tests use to check that the marker works. */
__declspec(dllexport) void CALLBACK Mark(HWND window, HINSTANCE instance, LPSTR line, int show) {
  (void)window;
  (void)instance;
  (void)line;
  (void)show;
}
