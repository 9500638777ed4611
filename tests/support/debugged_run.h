#pragma once
// Runs a program under this process as its debugger, to look at it at chosen
// moments: the program stops on entering given functions of the system's
// libraries, and while it stands there its memory and list of modules hold
// still. Used where a short-lived program must be seen from outside exactly
// when it does something (hands a file to the shell, begins to exit).

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace testdbg {

// A function exported by a library, both named as the library's export
// table names them ("shell32.dll", "ShellExecuteA"; case is ignored for the
// library).
struct Stop {
    std::string library;
    std::string function;
};

// Called while the program stands at the entry of `where`, the first time
// it gets there, with the first argument the function was called with (a
// system function's: the first register on 64-bit, the first stack slot on
// 32-bit); the program goes on when this returns.
using OnStop = std::function<void(HANDLE process, const Stop& where, ULONG_PTR firstArgument)>;

// A library as the program mapped it, and when (milliseconds on the clock
// of QueryPerformanceCounter).
struct Mapped {
    std::string library;  // as its export table names it; "" for one without
    double atMs = 0;
};

struct DebuggedRun {
    bool started = false;
    bool ended = false;  // ran to its end within the time given
    DWORD exitCode = STILL_ACTIVE;
    std::vector<std::string> hit;  // "library!function" of each stop reached, in order
    // The moments of the run, on the same clock: just before the process
    // was created, each stop of `hit` as the program stood there, and the
    // process's end (its process object signalled; 0 when it did not end).
    double createdMs = 0;
    std::vector<double> hitMs;
    double endedMs = 0;
    std::vector<Mapped> mapped;  // every library the program mapped, in order
};

// How the program runs under the debugger, beyond the stops named.
struct Options {
    bool asStandardUser = false;  // with the token of testproc::MakeStandardUserToken
    // Also stops, reported as kEntry, at the program's own entry point: its
    // first instruction after the loader's work.
    bool atEntry = false;
    // Also stops where these of the stops named return to their first
    // caller, reported as "library!function" followed by kReturned.
    std::vector<Stop> returnsOf;
    DWORD timeoutMs = 20000;
};

constexpr char kEntry[] = "entry";
constexpr char kReturned[] = " returned";

// Starts `commandLine` in `workDir` under debugging (this process only, not
// the programs it starts) and runs it to its end, stopping once at each of
// `stops`. A program still running after `timeoutMs` is ended.
DebuggedRun RunUnderDebugger(const std::string& commandLine, const std::string& workDir,
                             const std::vector<Stop>& stops, const OnStop& onStop,
                             DWORD timeoutMs = 20000);
DebuggedRun RunUnderDebugger(const std::string& commandLine, const std::string& workDir,
                             const std::vector<Stop>& stops, const OnStop& onStop,
                             const Options& options);

// Full paths of the modules loaded in `process`, as its loader lists them.
std::vector<std::string> LoadedModules(HANDLE process);

// Those of `paths` whose file name is `name`, compared without regard to
// case, as Windows compares file names.
std::vector<std::string> WithFileName(const std::vector<std::string>& paths,
                                      const std::string& name);

}  // namespace testdbg
