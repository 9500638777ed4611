#include "tests/support/e2e/planted.h"

#include <windows.h>

#include <aclapi.h>

#include "common/scoped.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

namespace e2e {

namespace {

// Starts a Unix tool through Wine. Its end cannot be waited for (Wine's
// handle of a Unix process does not signal); the caller waits for what it
// does instead.
bool StartUnix(const std::string& tool, const std::string& arguments) {
    testproc::Started started = testproc::Start("Z:\\usr\\bin\\" + tool + " " + arguments);
    if (started.ok) {
        CloseHandle(started.process);
    }
    return started.ok;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The DACL of `path` lets Everyone write data.
bool EveryoneMayWrite(const std::string& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    unique_hlocal owned(descriptor);
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(everyone);
    if (dacl == nullptr || !CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size)) {
        return false;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) {
            continue;
        }
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if (allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
            (allowed->Mask & FILE_WRITE_DATA) != 0 && EqualSid(&allowed->SidStart, everyone)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string UnixName(const std::string& path) {
    using UnixNameFn = char*(CDECL*)(const WCHAR*);
    auto unixName = reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    wchar_t wide[MAX_PATH];
    if (unixName == nullptr ||
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) <= 0) {
        return std::string();
    }
    char* name = unixName(wide);
    if (name == nullptr) {
        return std::string();
    }
    std::string text(name);
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

bool OpenToOthers(const std::string& folder) {
    const std::string unix = UnixName(folder);
    return !unix.empty() && StartUnix("chmod", "o+w " + Quoted(unix)) &&
           testwait::WaitUntil([&] { return EveryoneMayWrite(folder); }, 10000);
}

bool LinkToFolder(const std::string& link, const std::string& target) {
    const std::string unixLink = UnixName(link);
    const std::string unixTarget = UnixName(target);
    return !unixLink.empty() && !unixTarget.empty() &&
           StartUnix("ln", "-s " + Quoted(unixTarget) + " " + Quoted(unixLink)) &&
           testwait::WaitUntil([&] { return IsFolderLink(link); }, 10000);
}

bool RemoveLink(const std::string& link) {
    const std::string unix = UnixName(link);
    return !unix.empty() && StartUnix("rm", "-f " + Quoted(unix)) &&
           testwait::WaitUntil(
               [&] { return GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES; }, 10000);
}

bool IsFolderLink(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool SecondName(const std::string& name, const std::string& file) {
    return CreateHardLinkA(name.c_str(), file.c_str(), nullptr) != FALSE;
}

}  // namespace e2e
