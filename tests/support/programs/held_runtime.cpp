// A library of no use but to be loaded: a runtime file of the suite as a
// running ZWCAD holds it, mapped as an image.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
