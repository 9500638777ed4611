#include "app/startup_log.h"

#include <windows.h>

#include <cwchar>

#include "common/log.h"

// Both come from the build: the project's version and the program's name.
#ifndef ONDREL_VERSION_TEXT
#define ONDREL_VERSION_TEXT "(version unknown)"
#endif
#ifndef ONDREL_BUILD_NAME
#define ONDREL_BUILD_NAME "ondrel_launcher"
#endif

namespace {

constexpr const char* kBuild = sizeof(void*) == 8 ? "64-bit" : "32-bit";

// The launcher's folder as the system names it: UTF-16, so that a folder
// the ANSI code page cannot hold is still shown as it is.
bool OwnFolder(wchar_t (&folder)[MAX_PATH]) {
    DWORD length = GetModuleFileNameW(nullptr, folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    wchar_t* slash = wcsrchr(folder, L'\\');
    if (slash != nullptr) {
        *slash = L'\0';
    }
    return true;
}

bool OnWow64() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

const char* AdministratorsGroup() {
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
        return nullptr;
    }
    BOOL member = FALSE;
    BOOL checked = CheckTokenMembership(nullptr, administrators, &member);
    FreeSid(administrators);
    if (!checked) {
        return nullptr;
    }
    return member ? "enabled" : "not enabled";
}

const char* TokenElevation() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) {
        return "unknown";
    }
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    BOOL read = GetTokenInformation(raw, TokenElevationType, &type, sizeof(type), &size);
    CloseHandle(raw);
    if (!read) {
        return "unknown";
    }
    switch (type) {
        case TokenElevationTypeFull:
            return "full";
        case TokenElevationTypeLimited:
            return "limited";
        default:
            return "none (no split token)";
    }
}

void LogRights() {
    // What decides whether the machine-wide registration can be written is
    // the Administrators group being in force for this process.
    const char* group = AdministratorsGroup();
    const char* elevated = group == nullptr ? "unknown" : (group[0] == 'e' ? "yes" : "no");
    LogLine("elevated: %s (Administrators group %s, token elevation %s)", elevated,
            group != nullptr ? group : "unknown", TokenElevation());
}

}  // namespace

void LogLauncherStart() {
    LogLine("start: %s %s, %s build%s", ONDREL_BUILD_NAME, ONDREL_VERSION_TEXT, kBuild,
            sizeof(void*) == 4 && OnWow64() ? " on 64-bit Windows" : "");
    wchar_t folder[MAX_PATH];
    if (OwnFolder(folder)) {
        LogWideText("folder: ", folder);
    } else {
        LogLine("folder: unknown (its path does not fit %d characters)", MAX_PATH - 1);
    }
    wchar_t user[256];
    DWORD userLength = 256;
    if (GetUserNameW(user, &userLength)) {
        LogWideText("user: ", user);
    }
    LogRights();
}

void LogProfilesFound(Vector<cad_t>& installations, int32_t count) {
    if (count == 0) {
        LogLine("no ZWCAD 2018 profile with a ZWCAD.exe found: showing the error box");
        return;
    }
    LogLine("profiles found: %d", static_cast<int>(count));
    for (int32_t i = 0; i < count; ++i) {
        const cad_t& record = installations[i];
        const bool view64 = record.use64View || sizeof(void*) == 8;
        LogLine("profile \"%s\": folder %s, key HKLM\\%s (%s registry view)", record.name,
                record.location, record.regKey, view64 ? "64-bit" : "32-bit");
    }
}
