// Stands in for ZWCAD.exe: appends one line to "started.log" beside itself,
// "<command line>|<current directory>", and one to "started_rights.log",
// whether its token has the Administrators group enabled ("administrators
// enabled") or not ("administrators not enabled"), and ends at once.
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

// Appends `line` to the file `path`, one writer at a time.
bool AppendAlone(const char* path, const char* line, size_t length) {
    HANDLE file = OpenLogAlone(path);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    BOOL ok = WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
    return ok && written == static_cast<DWORD>(length);
}

// "administrators enabled" when the token this stub runs with has the
// Administrators group enabled: a ZWCAD started with a user's rights has not.
const char* Rights() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                  0, 0, 0, 0, 0, &administrators)) {
        return "administrators unknown\n";
    }
    BOOL member = FALSE;
    const BOOL asked = CheckTokenMembership(nullptr, administrators, &member);
    FreeSid(administrators);
    if (!asked) {
        return "administrators unknown\n";
    }
    return member ? "administrators enabled\n" : "administrators not enabled\n";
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
    // The rights first: once started.log holds the start, both lines are in.
    char rightsLog[MAX_PATH];
    memcpy(rightsLog, log, sizeof(rightsLog));
    char* rightsSlash = strrchr(rightsLog, '\\');
    if (static_cast<size_t>(rightsSlash - rightsLog) + 20 >= sizeof(rightsLog)) {
        return 2;
    }
    strcpy(rightsSlash + 1, "started_rights.log");
    const char* rights = Rights();
    if (!AppendAlone(rightsLog, rights, strlen(rights))) {
        return 3;
    }
    return AppendAlone(log, line, static_cast<size_t>(lineLength)) ? 0 : 3;
}
