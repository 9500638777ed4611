// Stands in for ZWCAD.exe: appends one line to "started.log" beside itself,
// "<command line>|<current directory>", and ends at once.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main() {
    char log[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, log, sizeof(log));
    if (length == 0 || length >= sizeof(log)) {
        return 2;
    }
    char* slash = strrchr(log, '\\');
    if (slash == nullptr || static_cast<size_t>(slash - log) + 13 >= sizeof(log)) {
        return 2;
    }
    strcpy(slash + 1, "started.log");
    char directory[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof(directory), directory);
    FILE* file = fopen(log, "ab");
    if (file == nullptr) {
        return 3;
    }
    fprintf(file, "%s|%s\n", GetCommandLineA(), directory);
    fclose(file);
    return 0;
}
