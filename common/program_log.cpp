#include "common/program_log.h"

#include <windows.h>

#include <cwchar>

#include "common/log.h"
#include "common/process_token.h"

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

// The Administrators group as this process's token holds it: "enabled"
// when it is in force, "not enabled" when the token has it for denying only
// (the limited token of an administrator who has not elevated) or not at
// all; nullptr when the token's groups cannot be read. The same answer as
// the system's membership check, read from the token as the start already
// read it: that check opens and copies the token again, a cost every start
// would pay.
const char* AdministratorsGroup(const ProcessToken& token) {
    unsigned char administrators[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof(administrators);
    const TOKEN_GROUPS* groups = token.groups();
    if (groups == nullptr ||
        !CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &sidSize)) {
        return nullptr;
    }
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        const SID_AND_ATTRIBUTES& group = groups->Groups[i];
        if (EqualSid(group.Sid, administrators)) {
            const bool inForce = (group.Attributes & SE_GROUP_ENABLED) != 0 &&
                                 (group.Attributes & SE_GROUP_USE_FOR_DENY_ONLY) == 0;
            return inForce ? "enabled" : "not enabled";
        }
    }
    return "not enabled";
}

const char* TokenElevation(const ProcessToken& token) {
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    if (!token.elevation(type)) {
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
    const ProcessToken& token = ThisProcessToken();
    const char* group = AdministratorsGroup(token);
    const char* elevation = TokenElevation(token);
    const char* elevated = group == nullptr ? "unknown" : (group[0] == 'e' ? "yes" : "no");
    LogLine("elevated: %s (Administrators group %s, token elevation %s)", elevated,
            group != nullptr ? group : "unknown", elevation);
}

}  // namespace

void LogProgramStart(const char* program, const char* version) {
    LogLine("start: %s %s, %s build%s", program, version, kBuild,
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
