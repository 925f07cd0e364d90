/* A plug-in that imports a DLL shipped beside it: loading it shows that
 * the installer searches the plug-in's own directory for what it needs.
 * Its one function is for a direct call and passes on the dependency's
 * result, 0. */
#include <windows.h>

__declspec(dllimport) int DependencyResult(void);

__declspec(dllexport) int CallDependency(void) { return DependencyResult(); }
