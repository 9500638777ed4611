// Stands for one of the suite's runtime assemblies in the tests' installer
// package: a real image, so that a test that loads the copy in ZWCAD's
// folder holds it as ZWCAD holds the assemblies it has loaded.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
