#include "tests/support/process.h"

#include <vector>

#include "common/registry.h"
#include "common/scoped.h"

namespace testproc {

namespace {
Started FromInfo(BOOL created, const PROCESS_INFORMATION& info) {
    Started started;
    if (!created) {
        return started;
    }
    CloseHandle(info.hThread);
    started.ok = true;
    started.process = info.hProcess;
    started.processId = info.dwProcessId;
    return started;
}

// A copy of this process's token with the Administrators group deny-only:
// a process started with it is an ordinary user.
bool MakeStandardUserToken(unique_handle& restricted) {
    unique_handle own;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_QUERY,
                          own.put())) {
        return false;
    }
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
        return false;
    }
    SID_AND_ATTRIBUTES disable = {administrators, 0};
    BOOL ok =
        CreateRestrictedToken(own.get(), 0, 1, &disable, 0, nullptr, 0, nullptr, restricted.put());
    FreeSid(administrators);
    return ok != FALSE;
}

// Starts `commandLine` with `startup`, inheriting handles when `inherit`.
Started StartAnsi(const std::string& commandLine, const std::string& workDir, bool asStandardUser,
                  STARTUPINFOA& startup, BOOL inherit) {
    unique_handle token;
    if (asStandardUser && !MakeStandardUserToken(token)) {
        return Started();
    }
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    const char* folder = workDir.empty() ? nullptr : workDir.c_str();
    BOOL created = asStandardUser
                       ? CreateProcessAsUserA(token.get(), nullptr, line.data(), nullptr, nullptr,
                                              inherit, 0, nullptr, folder, &startup, &info)
                       : CreateProcessA(nullptr, line.data(), nullptr, nullptr, inherit, 0, nullptr,
                                        folder, &startup, &info);
    return FromInfo(created, info);
}
}  // namespace

Started Start(const std::string& commandLine, const std::string& workDir) {
    STARTUPINFOA startup = {};
    return StartAnsi(commandLine, workDir, false, startup, FALSE);
}

Started StartAsStandardUser(const std::string& commandLine, const std::string& workDir) {
    STARTUPINFOA startup = {};
    return StartAnsi(commandLine, workDir, true, startup, FALSE);
}

Started StartWide(const std::wstring& commandLine, const std::wstring& workDir,
                  bool asStandardUser) {
    unique_handle token;
    if (asStandardUser && !MakeStandardUserToken(token)) {
        return Started();
    }
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    const wchar_t* folder = workDir.empty() ? nullptr : workDir.c_str();
    BOOL created = asStandardUser
                       ? CreateProcessAsUserW(token.get(), nullptr, line.data(), nullptr, nullptr,
                                              FALSE, 0, nullptr, folder, &startup, &info)
                       : CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        folder, &startup, &info);
    return FromInfo(created, info);
}

Started StartWithStdHandles(const std::string& commandLine, const std::string& workDir,
                            bool asStandardUser, HANDLE input, HANDLE output, HANDLE error) {
    STARTUPINFOA startup = {};
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    return StartAnsi(commandLine, workDir, asStandardUser, startup, TRUE);
}

bool WaitAndClose(Started& started, DWORD timeoutMs, DWORD* exitCode) {
    if (!started.ok) {
        return false;
    }
    bool ended = WaitForSingleObject(started.process, timeoutMs) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(started.process, 1);
        WaitForSingleObject(started.process, 5000);
    }
    if (exitCode != nullptr) {
        GetExitCodeProcess(started.process, exitCode);
    }
    CloseHandle(started.process);
    started = Started();
    return ended;
}

long Run(const std::string& commandLine, DWORD timeoutMs, bool asStandardUser) {
    Started started = asStandardUser ? StartAsStandardUser(commandLine) : Start(commandLine);
    DWORD code = 0;
    if (!WaitAndClose(started, timeoutMs, &code)) {
        return -1;
    }
    return static_cast<long>(code);
}

bool CanWriteMachineKey(const std::string& path) {
    unique_hkey key;
    return OpenKey(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WRITE, key);
}

}  // namespace testproc
