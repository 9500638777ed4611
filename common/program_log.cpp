#include "common/program_log.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "common/log.h"
#include "common/scoped.h"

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

// Room for the groups of an ordinary token, asked for in one call; a token
// with more groups is asked again with the size it gave.
constexpr size_t kUsualGroupsUnits = 512;

// The groups of `token`, in whole 8-byte units so that the pointers in them
// are aligned; false when they cannot be read.
bool ReadTokenGroups(HANDLE token, std::vector<ULONGLONG>& buffer) {
    buffer.assign(kUsualGroupsUnits, 0);
    DWORD size = 0;
    if (GetTokenInformation(token, TokenGroups, buffer.data(),
                            static_cast<DWORD>(buffer.size() * sizeof(ULONGLONG)), &size)) {
        return true;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return false;
    }
    buffer.assign((size + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG), 0);
    return !buffer.empty() &&
           GetTokenInformation(token, TokenGroups, buffer.data(),
                               static_cast<DWORD>(buffer.size() * sizeof(ULONGLONG)), &size);
}

// The Administrators group as `token` holds it: "enabled" when it is in
// force, "not enabled" when the token has it for denying only (the limited
// token of an administrator who has not elevated) or not at all; nullptr
// when the token's groups cannot be read. The same answer as the system's
// membership check, read from the token the start already holds open: that
// check opens and copies the token again, a cost every start would pay.
const char* AdministratorsGroup(HANDLE token) {
    std::vector<ULONGLONG> buffer;
    unsigned char administrators[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof(administrators);
    if (!ReadTokenGroups(token, buffer) ||
        !CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &sidSize)) {
        return nullptr;
    }
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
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

const char* TokenElevation(HANDLE token) {
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenElevationType, &type, sizeof(type), &size)) {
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
    const char* group = nullptr;
    const char* elevation = "unknown";
    unique_handle token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) {
        group = AdministratorsGroup(token.get());
        elevation = TokenElevation(token.get());
    }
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
