// Stands in for ZWCAD holding one of the suite's assemblies: loads the
// library named by its first argument, as a running program does, makes
// the file named by its second argument to say so, and keeps the library
// loaded until that file is gone again (at most a minute).
//
//   hold_library <library> <ready file>
#include <windows.h>

#include <cstdio>

#include "tests/support/wait.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    HMODULE library = LoadLibraryA(argv[1]);
    if (library == nullptr) {
        fprintf(stderr, "hold_library: cannot load %s: error %lu\n", argv[1], GetLastError());
        return 3;
    }
    FILE* ready = fopen(argv[2], "wb");
    if (ready == nullptr) {
        return 4;
    }
    fclose(ready);
    const bool released = testwait::WaitUntil(
        [&] { return GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES; }, 60000, 20);
    FreeLibrary(library);
    return released ? 0 : 5;
}
