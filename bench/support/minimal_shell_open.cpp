// The least a program can do to start a CAD: hand its path to the shell with
// "open", as the launcher does, and end. bench_silent_launch measures the
// launcher against it.
#include <windows.h>

#include <shellapi.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    HINSTANCE result = ShellExecuteA(nullptr, "open", argv[1], "", "", SW_SHOW);
    return reinterpret_cast<INT_PTR>(result) > 32 ? 0 : 1;
}
