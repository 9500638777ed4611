#include <windows.h>

#include "common/system_libraries.h"
#include "framework/win_app.h"

// The program's entry point hands over to the framework, which finds the one
// application object.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int cmdShow) {
    // Before anything loads a library, the program's own or the shell's.
    (void)RestrictLibrarySearch();
    return AfxWinMain(instance, previous, cmdLine, cmdShow);
}
