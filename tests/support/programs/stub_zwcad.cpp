// Stands in for ZWCAD.exe: appends one line to "started.log" beside itself,
// "<command line>|<current directory>", and ends at once.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "tests/support/wait.h"

namespace {

// Several stubs may start at the same moment (launchers started together
// each start one): the log is opened without sharing, so one writes at a
// time and no line is lost; the others wait their turn.
HANDLE OpenLogAlone(const char* path) {
    HANDLE file = INVALID_HANDLE_VALUE;
    // A log still held when the wait ends shows as the failed open below.
    (void)testwait::WaitUntil(
        [&] {
            file = CreateFileA(path, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            return file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION;
        },
        5000);
    return file;
}

}  // namespace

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
    char line[2 * MAX_PATH + 4096];
    int lineLength = snprintf(line, sizeof(line), "%s|%s\n", GetCommandLineA(), directory);
    if (lineLength < 0 || static_cast<size_t>(lineLength) >= sizeof(line)) {
        return 3;
    }
    HANDLE file = OpenLogAlone(log);
    if (file == INVALID_HANDLE_VALUE) {
        return 3;
    }
    DWORD written = 0;
    BOOL ok = WriteFile(file, line, static_cast<DWORD>(lineLength), &written, nullptr);
    CloseHandle(file);
    return ok && written == static_cast<DWORD>(lineLength) ? 0 : 3;
}
