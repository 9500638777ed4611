/*
 * Starts programs for tests, waits for them, and finds those that are running. The narrow starters
 * meet in StartAnsi(), while StartWide() takes the same steps with wide strings; both pass the
 * outcome to FromInfo(), which makes a Started. A Started that is ok owns a process handle, and
 * WaitAndClose() must be called on it to release that. Run() and RunWithOutput() do both halves in
 * one call.
 */
#include "tests/support/process.h"

#include <tlhelp32.h>

#include <cstring>
#include <vector>

#include "common/registry.h"
#include "common/scoped.h"

namespace testproc {

namespace {
// Must follow the create call directly, since a failure is read from the thread's last error. The
// thread handle is closed at once because waiting needs only the process handle, which passes to
// the caller.
Started FromInfo(BOOL created, const PROCESS_INFORMATION& info) {
    Started started;
    if (!created) {
        started.error = GetLastError();
        return started;
    }
    CloseHandle(info.hThread);
    started.ok = true;
    started.process = info.hProcess;
    started.processId = info.dwProcessId;
    return started;
}

// Starts `commandLine` with `startup`, inheriting handles when `inherit`.
Started StartAnsi(const std::string& commandLine, const std::string& workDir, bool asStandardUser,
                  STARTUPINFOA& startup, BOOL inherit) {
    unique_handle token;
    // Without the token nothing is started; the command never falls back to this program's full
    // rights.
    if (asStandardUser && !MakeStandardUserToken(token)) {
        return Started();
    }
    // The create functions take a writable, zero-terminated buffer, and the wide one may change
    // it, so the caller's string is copied.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    // Null lets the new process start in this program's current folder.
    const char* folder = workDir.empty() ? nullptr : workDir.c_str();
    BOOL created = CreateOnceMoreAfterWineFailed([&] {
        return asStandardUser
                   ? CreateProcessAsUserA(token.get(), nullptr, line.data(), nullptr, nullptr,
                                          inherit, 0, nullptr, folder, &startup, &info)
                   : CreateProcessA(nullptr, line.data(), nullptr, nullptr, inherit, 0, nullptr,
                                    folder, &startup, &info);
    });
    return FromInfo(created, info);
}
}  // namespace

bool MakeStandardUserToken(unique_handle& restricted) {
    unique_handle own;
    // CreateRestrictedToken needs the duplicate right, and the new handle gets the same access as
    // this one, so the right to assign a primary token is asked for here, for CreateProcessAsUser
    // later.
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
    // The group is made deny-only: it still counts where a file or key denies administrators, but
    // no longer where one allows them. Other groups and the privileges stay as they are.
    SID_AND_ATTRIBUTES disable = {administrators, 0};
    BOOL ok =
        CreateRestrictedToken(own.get(), 0, 1, &disable, 0, nullptr, 0, nullptr, restricted.put());
    // The result is kept in ok first, so that the SID is freed on success and on failure alike.
    FreeSid(administrators);
    return ok != FALSE;
}

bool WineLostTheStart(DWORD error) {
    return error == ERROR_INTERNAL_ERROR;
}

// Tries at most twice, and only for the one error above; a missing program, for example, fails at
// once. After a second failure the last error is that of the second try, which FromInfo() reports.
BOOL CreateOnceMoreAfterWineFailed(const std::function<BOOL()>& create) {
    BOOL created = create();
    if (!created && WineLostTheStart(GetLastError())) {
        created = create();
    }
    return created;
}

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
    BOOL created = CreateOnceMoreAfterWineFailed([&] {
        return asStandardUser
                   ? CreateProcessAsUserW(token.get(), nullptr, line.data(), nullptr, nullptr,
                                          FALSE, 0, nullptr, folder, &startup, &info)
                   : CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                    folder, &startup, &info);
    });
    return FromInfo(created, info);
}

Started StartWithStdHandles(const std::string& commandLine, const std::string& workDir,
                            bool asStandardUser, HANDLE input, HANDLE output, HANDLE error) {
    STARTUPINFOA startup = {};
    // Windows uses the three handles only with this flag, and they reach the new process only if
    // they are inheritable themselves. The TRUE below passes on every other inheritable handle of
    // this program as well.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    return StartAnsi(commandLine, workDir, asStandardUser, startup, TRUE);
}

// False when nothing was started, with exitCode left untouched, and also when the time ran out,
// with the process ended by force.
bool WaitAndClose(Started& started, DWORD timeoutMs, DWORD* exitCode) {
    if (!started.ok) {
        return false;
    }
    bool ended = WaitForSingleObject(started.process, timeoutMs) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(started.process, 1);
        // TerminateProcess returns before the process is gone, so up to 5 seconds are allowed for
        // it to end before its code is read.
        WaitForSingleObject(started.process, 5000);
    }
    if (exitCode != nullptr) {
        GetExitCodeProcess(started.process, exitCode);
    }
    CloseHandle(started.process);
    // Forgets the closed handle, so that a second call returns false instead of closing it again.
    started = Started();
    return ended;
}

// The exit code, or -1 when the program did not start or did not end in time.
long Run(const std::string& commandLine, DWORD timeoutMs, bool asStandardUser) {
    Started started = asStandardUser ? StartAsStandardUser(commandLine) : Start(commandLine);
    DWORD code = 0;
    if (!WaitAndClose(started, timeoutMs, &code)) {
        return -1;
    }
    return static_cast<long>(code);
}

long RunWithOutput(const std::string& commandLine, const std::string& outputPath, DWORD timeoutMs) {
    // The file's handle must be inheritable for the program to write through it. Sharing for
    // reading lets a test look into the file meanwhile.
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    unique_hfile output(CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output) {
        return -1;
    }
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output.get();
    // Both streams use one handle and so one file position: their output follows in the order
    // written, and neither overwrites the other.
    startup.hStdError = output.get();
    PROCESS_INFORMATION info = {};
    BOOL created = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &info);
    Started started = FromInfo(created, info);
    DWORD code = 0;
    if (!WaitAndClose(started, timeoutMs, &code)) {
        return -1;
    }
    return static_cast<long>(code);
}

std::vector<DWORD> RunningWhere(const std::function<bool(const std::string& image)>& image) {
    std::vector<DWORD> found;
    unique_hfile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        return found;
    }
    PROCESSENTRY32 entry = {};
    // Process32First fails unless the size is filled in beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot.get(), &entry); more;
         more = Process32Next(snapshot.get(), &entry)) {
        unique_handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                          entry.th32ProcessID));
        // Processes that cannot be opened, for lack of rights or because they are already gone,
        // are left out of the result.
        if (!process) {
            continue;
        }
        // A process that has ended is listed as long as a handle keeps it.
        if (WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) {
            continue;
        }
        char path[MAX_PATH];
        // In characters: the buffer's room going in, the path's length without its zero coming
        // out.
        DWORD length = sizeof(path);
        if (QueryFullProcessImageNameA(process.get(), 0, path, &length) &&
            image(std::string(path, length))) {
            found.push_back(entry.th32ProcessID);
        }
    }
    return found;
}

std::vector<DWORD> RunningUnder(const std::string& folder) {
    std::string prefix = folder;
    // The closing backslash keeps neighbours out: "C:\a" becomes "C:\a\", which "C:\ab\x.exe" does
    // not start with. Case is ignored, as in Windows paths.
    if (prefix.empty() || prefix.back() != '\\') {
        prefix += '\\';
    }
    return RunningWhere([&](const std::string& image) {
        return image.size() > prefix.size() &&
               _strnicmp(image.c_str(), prefix.c_str(), prefix.size()) == 0;
    });
}

// Finds out by opening the key for writing; the handle is closed again on return.
bool CanWriteMachineKey(const std::string& path) {
    unique_hkey key;
    return OpenKey(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WRITE, key);
}

}  // namespace testproc
