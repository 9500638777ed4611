#pragma once
// Starting programs from tests: with the test's own rights, or as a standard
// user (a restricted token whose Administrators group is deny-only).

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "common/scoped.h"

namespace testproc {

// A copy of this process's token with the Administrators group deny-only:
// a process started with it is an ordinary user.
[[nodiscard]] bool MakeStandardUserToken(unique_handle& restricted);

struct Started {
    bool ok = false;
    HANDLE process = nullptr;
    DWORD processId = 0;
    DWORD error = 0;  // why the system did not start it, when not `ok`
};

// A start that failed with `error` because the new process died in Wine's
// own set-up, before any of the program ran (ERROR_INTERNAL_ERROR, about
// one start in five thousand here): it says nothing of the program started.
[[nodiscard]] bool WineLostTheStart(DWORD error);

// Calls `create` (a CreateProcess of some kind), and once more when Wine
// lost the first start.
BOOL CreateOnceMoreAfterWineFailed(const std::function<BOOL()>& create);

// Starts `commandLine` in `workDir` (empty: the test's own directory).
Started Start(const std::string& commandLine, const std::string& workDir = "");
Started StartAsStandardUser(const std::string& commandLine, const std::string& workDir = "");

// The same with a wide-character command line and folder, for programs that
// lie in folders whose names the ANSI code page cannot hold.
Started StartWide(const std::wstring& commandLine, const std::wstring& workDir,
                  bool asStandardUser);

// Starts `commandLine` with its standard input, output and error on the
// handles given (which it inherits; each must be inheritable).
Started StartWithStdHandles(const std::string& commandLine, const std::string& workDir,
                            bool asStandardUser, HANDLE input, HANDLE output, HANDLE error);

// Waits for the process to end and closes its handle; false on time-out.
// `exitCode` receives the process's exit code when given.
[[nodiscard]] bool WaitAndClose(Started& started, DWORD timeoutMs, DWORD* exitCode = nullptr);

// Runs a program to its end and returns its exit code, or -1 when it could
// not be started or did not end within `timeoutMs`.
long Run(const std::string& commandLine, DWORD timeoutMs, bool asStandardUser = false);

// Runs a program to its end as Run does, its standard output and error
// going to the file `outputPath` (made anew).
long RunWithOutput(const std::string& commandLine, const std::string& outputPath, DWORD timeoutMs);

// The processes still running whose program file (a full path, as the
// system lists it) `image` accepts.
std::vector<DWORD> RunningWhere(const std::function<bool(const std::string& image)>& image);

// The processes still running from a program file in `folder` or below it
// (compared without regard to case).
std::vector<DWORD> RunningUnder(const std::string& folder);

// True when the calling process can open `path` under HKLM for writing.
[[nodiscard]] bool CanWriteMachineKey(const std::string& path);

}  // namespace testproc
