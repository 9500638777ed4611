#pragma once
// A machine as the launcher meets it, laid out for one test: the add-on
// suite in a temporary folder (bin\ with the launcher and Menu7.dll,
// dotnet\ and dotnet1.1\ with the runtime files), ZWCAD 2018 profiles under
// HKEY_LOCAL_MACHINE whose folders hold the stub ZWCAD.exe, and clean
// settings. Everything it creates goes again when it is destroyed.
//
// Also the launcher's process as a test starts it: with the test's own
// rights (an administrator) or as a standard user.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/launcher_log.h"
#include "tests/support/process.h"
#include "tests/support/registry.h"
#include "tests/support/suite_facts.h"

namespace e2e {

// One "<command line>|<current directory>" line of the stub's log.
struct StubStart {
    std::string commandLine;
    std::string directory;
};

struct Profile {
    std::string key;      // profile key name under the release key
    std::string name;     // "ZWCAD 2018 [key]": what the launcher shows and saves
    std::string folder;   // its "Location"
    std::string exePath;  // folder\ZWCAD.exe
    REGSAM view = 0;      // registry view the profile was registered in
    // The folder of the suite the profile belongs to, whose programs (the
    // launcher and copies of it, the stubs) may still start it.
    std::string suiteFolder;

    std::string regKey() const;    // release key\key
    std::string entryKey() const;  // ...\Applications\<the add-on's entry>
    // Every start the stub recorded in this profile's folder.
    std::vector<StubStart> Starts() const;
    // The file the stub records them in.
    std::string StartsRecord() const;
    // For each start, the rights its token had, as the stub wrote them:
    // "administrators enabled" or "administrators not enabled".
    std::vector<std::string> StartRights() const;
    // Every start there will be: waits for at least `count` starts (at most
    // `timeoutMs`, less once nothing can add one), then until no program of
    // the suite runs any more. The launcher hands the CAD to the shell
    // before it ends, and the stub records its start before it ends, so
    // once neither runs, one start too many shows too, and none is waited
    // for in vain.
    std::vector<StubStart> WaitForStarts(size_t count, DWORD timeoutMs = 10000) const;
};

class Suite {
public:
    Suite();
    ~Suite();
    Suite(const Suite&) = delete;
    Suite& operator=(const Suite&) = delete;

    // False when some part of the layout could not be made.
    [[nodiscard]] bool ok() const { return ok_; }

    const std::string& root() const { return dir_.path(); }
    std::string bin() const { return dir_ / "bin"; }
    std::string launcher() const;
    std::string menuModule() const { return bin() + "\\Menu7.dll"; }
    // The deployment tool of this build, copied beside the launcher, and
    // the log the tests' runs of it write: in a folder of its own beside
    // the suite's, as the tool writes a named log only where nobody but
    // administrators may change the folders, and tests make the suite's
    // changeable by others.
    std::string deployTool() const;
    std::string deployLog() const { return logDir_ / "deploy.log"; }
    // Current directory given to the launcher (and so inherited by the CAD).
    std::string workDir() const { return dir_ / "work"; }
    // The bytes the suite holds for a runtime file in dotnet\ or dotnet1.1\.
    static std::string RuntimeBytes(const std::string& file, bool legacy = false);

    // A profile with a folder of its own that holds the stub ZWCAD.exe
    // (one folder per key and registry view).
    Profile AddProfile(const std::string& key, REGSAM view = 0);
    // The user's hive lists the add-on in the form the launcher checks
    // (the menu module's path with ".zrx"): the profile needs no write
    // under HKLM to be ready.
    [[nodiscard]] bool RegisterForUser(const Profile& profile);
    // Gives the profile key the shape of a real HKLM\SOFTWARE key: only
    // administrators may write it. Wine keeps this only while its server
    // runs, so a test applies it in its own set-up.
    [[nodiscard]] bool LockForAdministrators(const Profile& profile);

    // Ends every launcher (and deployment tool) still running from this
    // suite's bin\.
    void EndStrayLaunchers() const;

private:
    // The launcher's log starts empty and goes with the suite.
    testlog::CleanLog log_;
    testreg::ScopedDeployRecord record_;
    testreg::ScopedTree release32_;
    testreg::ScopedTree release64_;
    testreg::ScopedTree userProfiles_;
    testreg::ScopedTree settings_;
    testfs::TempDir dir_;
    testfs::TempDir logDir_;
    // Each profile's stub ZWCAD.exe, for the end of the suite.
    std::vector<std::string> stubs_;
    bool ok_ = true;
};

// Processes started from `exePath` (compared without regard to case), as
// the system lists them.
std::vector<DWORD> ProcessesOf(const std::string& exePath);

// Ends every process started from `exePath`, waiting a moment for each.
void EndProcessesOf(const std::string& exePath);
// The command line of another process of this build's bitness.
std::string CommandLineOf(DWORD pid);

// One run of the launcher. A process that is still running when the object
// goes is ended.
class LauncherRun {
public:
    enum class As { Administrator, StandardUser };

    LauncherRun(const Suite& suite, As as, const std::string& tail = std::string());
    // A launcher copied to `launcher`, a path that may hold letters the ANSI
    // code page cannot, started in the suite's work folder.
    LauncherRun(const Suite& suite, As as, const std::wstring& launcher);
    ~LauncherRun();
    LauncherRun(const LauncherRun&) = delete;
    LauncherRun& operator=(const LauncherRun&) = delete;

    [[nodiscard]] bool started() const { return process_.ok; }
    DWORD startError() const { return process_.error; }
    DWORD pid() const { return process_.processId; }
    HANDLE handle() const { return process_.process; }
    const std::string& commandLine() const { return commandLine_; }

    // The first visible top-level window; none when the process ended first
    // or nothing showed within `timeoutMs`.
    HWND WaitForWindow(DWORD timeoutMs = 20000);
    // Waits for the end of the process while watching its windows. True when
    // it ended; the captions of the windows it showed meanwhile are kept,
    // one per window, as they read when it was first seen.
    [[nodiscard]] bool WaitForExit(DWORD timeoutMs = 20000);
    const std::vector<std::string>& windowsSeen() const { return windowsSeen_; }
    DWORD exitCode() const { return exitCode_; }

private:
    void Note(HWND window);

    testproc::Started process_;
    std::string commandLine_;
    std::vector<HWND> windows_;
    std::vector<std::string> windowsSeen_;
    DWORD exitCode_ = STILL_ACTIVE;
};

}  // namespace e2e
