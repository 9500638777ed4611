// The least a program can do to start a CAD: hand its path to the shell with
// "open", as the launcher does, and end. bench_silent_launch measures the
// launcher against it.
//
// A program for windows, like the launcher, though it shows none. A console
// program is no launcher a user could double-click: the system would open a
// console window for it. And started from the benchmark, which runs in a
// console, it would start as no double-click does, in that console.
#include <windows.h>

#include <shellapi.h>
#include <stdlib.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc < 2) {
        return 2;
    }
    HINSTANCE result = ShellExecuteA(nullptr, "open", __argv[1], "", "", SW_SHOW);
    return reinterpret_cast<INT_PTR>(result) > 32 ? 0 : 1;
}
