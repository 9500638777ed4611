#include <windows.h>

#include "framework/win_app.h"

// The program's entry point hands over to the framework, which finds the one
// application object.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int cmdShow) {
    return AfxWinMain(instance, previous, cmdLine, cmdShow);
}
