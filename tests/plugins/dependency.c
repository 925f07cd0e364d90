/* A DLL that a plug-in needs beside it (see dependent.c). */
#include <windows.h>

__declspec(dllexport) int DependencyResult(void) { return 0; }
