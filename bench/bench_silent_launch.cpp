// The silent path: one ready profile, no window. ondrel_launcher.exe against
// a minimal program that only hands the same stub ZWCAD.exe to the shell
// with "open", the two alternating, each measured twice per run: from
// starting it to the stub running (the stub's record appears) and as its
// whole lifetime (to its end). Both with Wine's desktop process
// (explorer.exe) not running, as on the first start after logging in, and
// with it running. Then the peak working set of each, read as it begins to
// exit. Goals: the launcher's medians within 1.05 times the minimal
// program's in all four, its peak working set within 1.1 times.
//
// Wine keeps a desktop's process while any program uses that desktop, and
// the program that started this benchmark from outside Wine holds the
// default one. So a run "without the desktop process" gets a desktop of its
// own, new to Wine, on which nothing runs yet: whatever there needs the
// desktop starts its process, as on the default desktop after logging in.
#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "common/scoped.h"
#include "tests/support/debugged_run.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"
#include "test_paths.h"

namespace {

// Runs under Wine differ by tens of milliseconds from one to the next; with
// 21 rounds the medians' ratio moved by several per cent between two runs
// of the benchmark, as much as the margin it is read against.
constexpr int kRoundsWithoutDesktop = 61;
constexpr int kRoundsWithDesktop = 61;
constexpr int kMemoryRuns = 7;
constexpr double kTimeGoal = 1.05;
constexpr double kMemoryGoal = 1.1;
constexpr DWORD kPatienceMs = 20000;
// Wine ends a desktop's process soon after the last program on it ended.
constexpr DWORD kDesktopGoneWithinMs = 10000;

// Desktop processes running, one per desktop that has one.
int DesktopProcesses() {
    int count = 0;
    unique_hfile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = snapshot ? Process32First(snapshot.get(), &entry) : FALSE; more;
         more = Process32Next(snapshot.get(), &entry)) {
        count += _stricmp(entry.szExeFile, "explorer.exe") == 0 ? 1 : 0;
    }
    return count;
}

// The desktop processes of earlier runs on desktops of their own have gone,
// so that no run pays for the ones before it.
bool WaitForDesktopProcesses(int count) {
    return testwait::WaitUntil([&] { return DesktopProcesses() <= count; }, kDesktopGoneWithinMs,
                               20);
}

// Asking for the default desktop's window starts its process, which then
// stays while this program runs.
bool BringUpDefaultDesktop() {
    int before = DesktopProcesses();
    return GetDesktopWindow() != nullptr && (before > 0 || DesktopProcesses() > before);
}

// Starts a program on `desktop` (empty: this program's own, the default).
testproc::Started StartOn(const std::string& desktop, const std::string& commandLine,
                          const std::string& workDir) {
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    std::vector<char> desktopName(desktop.begin(), desktop.end());
    desktopName.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.lpDesktop = desktop.empty() ? nullptr : desktopName.data();
    PROCESS_INFORMATION info = {};
    testproc::Started started;
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       workDir.empty() ? nullptr : workDir.c_str(), &startup, &info)) {
        CloseHandle(info.hThread);
        started.ok = true;
        started.process = info.hProcess;
        started.processId = info.dwProcessId;
    }
    return started;
}

// A desktop that Wine has not seen yet.
std::string NewDesktop() {
    static int made = 0;
    return "WinSta0\\OndrelBench" + std::to_string(GetCurrentProcessId()) + "_" +
           std::to_string(++made);
}

struct Run {
    double toStub = -1;
    double lifetime = -1;
};

// Starts `commandLine` and times it until `profile`'s stub has recorded one
// more start and the program has ended.
Run TimeOnce(const e2e::Profile& profile, const std::string& commandLine,
             const std::string& workDir, const std::string& desktop = std::string()) {
    Run run;
    size_t before = profile.Starts().size();
    double start = bench::NowMs();
    testproc::Started started = StartOn(desktop, commandLine, workDir);
    if (!started.ok) {
        return run;
    }
    // Looked at every millisecond, and at once when the program ends.
    (void)testwait::WaitUntil(
        [&] {
            if (run.toStub < 0 && profile.Starts().size() > before) {
                run.toStub = bench::NowMs() - start;
            }
            if (run.lifetime < 0 && WaitForSingleObject(started.process, 0) == WAIT_OBJECT_0) {
                run.lifetime = bench::NowMs() - start;
            }
            return run.toStub >= 0 && run.lifetime >= 0;
        },
        kPatienceMs, 1, started.process);
    (void)testproc::WaitAndClose(started, kPatienceMs);
    return run;
}

struct Series {
    std::vector<double> toStub;
    std::vector<double> lifetime;
};

bool Add(Series& series, const Run& run) {
    if (run.toStub < 0 || run.lifetime < 0) {
        return false;
    }
    series.toStub.push_back(run.toStub);
    series.lifetime.push_back(run.lifetime);
    return true;
}

void Compare(const char* what, const std::vector<double>& launcher,
             const std::vector<double>& minimal) {
    bench::Summary a = bench::Summarize(launcher);
    bench::Summary b = bench::Summarize(minimal);
    printf(" %s\n", what);
    bench::Print("ondrel_launcher.exe", a, launcher.size());
    bench::Print("ShellExecuteA alone", b, minimal.size());
    double ratio = a.median / b.median;
    printf("  ratio of medians: %.3f (goal <= %.2f): %s\n", ratio, kTimeGoal,
           ratio <= kTimeGoal ? "met" : "NOT met");
}

// Alternating rounds of the two programs, each run on a new desktop of its
// own (`newDesktops`) or on the default one with its process running.
bool Measure(const char* condition, int rounds, bool newDesktops, const e2e::Profile& profile,
             const std::string& launcher, const std::string& minimal, const std::string& workDir) {
    Series viaLauncher, viaShell;
    int settled = DesktopProcesses();
    for (int round = 0; round < rounds; ++round) {
        for (int which = 0; which < 2; ++which) {
            if (newDesktops ? !WaitForDesktopProcesses(settled) : DesktopProcesses() == 0) {
                printf("round %d: Wine's desktop processes are not as this condition needs\n",
                       round);
                return false;
            }
            // Each round swaps which program goes first: whichever runs right
            // after the other finds Wine's caches warm, and a fixed order
            // would credit that to one side.
            bool isLauncher = (which == 0) == (round % 2 == 0);
            Run run = TimeOnce(profile, isLauncher ? launcher : minimal, workDir,
                               newDesktops ? NewDesktop() : std::string());
            if (!Add(isLauncher ? viaLauncher : viaShell, run)) {
                printf("round %d: the stub was not started\n", round);
                return false;
            }
        }
    }
    printf("Wine's desktop process %s, %d alternating rounds\n", condition, rounds);
    Compare("start to ZWCAD.exe running", viaLauncher.toStub, viaShell.toStub);
    Compare("whole lifetime", viaLauncher.lifetime, viaShell.lifetime);
    return true;
}

// Peak working set in KiB, read while the program stands at the entry of
// the system's exit; negative when it was not reached.
double PeakWorkingSetKiB(const std::string& commandLine, const std::string& workDir) {
    double peak = -1;
    testdbg::DebuggedRun run = testdbg::RunUnderDebugger(
        commandLine, workDir, {{"ntdll.dll", "RtlExitUserProcess"}},
        [&](HANDLE process, const testdbg::Stop&, ULONG_PTR) {
            PROCESS_MEMORY_COUNTERS counters = {};
            counters.cb = sizeof(counters);
            if (GetProcessMemoryInfo(process, &counters, sizeof(counters))) {
                peak = static_cast<double>(counters.PeakWorkingSetSize) / 1024.0;
            }
        });
    return run.ended ? peak : -1;
}

bool MeasureMemory(const std::string& launcher, const std::string& minimal,
                   const std::string& workDir) {
    std::vector<double> viaLauncher, viaShell;
    for (int i = 0; i < kMemoryRuns; ++i) {
        double a = PeakWorkingSetKiB(launcher, workDir);
        double b = PeakWorkingSetKiB(minimal, workDir);
        if (a < 0 || b < 0) {
            printf("run %d: no peak working set read\n", i);
            return false;
        }
        viaLauncher.push_back(a);
        viaShell.push_back(b);
    }
    bench::Summary a = bench::Summarize(viaLauncher);
    bench::Summary b = bench::Summarize(viaShell);
    printf("Peak working set, read as each program begins to exit\n");
    bench::Print("ondrel_launcher.exe", a, viaLauncher.size(), "KiB");
    bench::Print("ShellExecuteA alone", b, viaShell.size(), "KiB");
    double ratio = a.median / b.median;
    printf("  ratio of medians: %.3f (goal <= %.1f): %s\n", ratio, kMemoryGoal,
           ratio <= kMemoryGoal ? "met" : "NOT met");
    return true;
}

}  // namespace

int main() {
    e2e::Suite suite;
    e2e::Profile profile = suite.AddProfile("Default");
    if (!suite.ok()) {
        printf("could not lay out the suite\n");
        return 1;
    }
    // The minimal program runs from the launcher's folder, so that both
    // load from the same place and neither pays for a colder folder.
    std::string launcher = "\"" + suite.launcher() + "\"";
    std::string minimalExe = suite.bin() + "\\minimal_shell_open.exe";
    if (!testfs::Copy(std::string(ONDREL_TEST_BIN_DIR) + "\\bench\\minimal_shell_open.exe",
                      minimalExe)) {
        printf("could not place the minimal program beside the launcher\n");
        return 1;
    }
    std::string minimal = "\"" + minimalExe + "\" \"" + profile.exePath + "\"";

    // The first run registers the add-on and copies the runtime files; the
    // measured runs find the profile as a user's daily start does.
    Run first = TimeOnce(profile, launcher, suite.workDir(), NewDesktop());
    if (first.toStub < 0) {
        printf("the launcher did not start ZWCAD.exe: no silent path to measure\n");
        return 1;
    }
    printf("Silent start, one ready profile (first run, which registers and copies: %.1f ms)\n",
           first.toStub);
    if (!Measure("not running (a new desktop for each run)", kRoundsWithoutDesktop, true, profile,
                 launcher, minimal, suite.workDir())) {
        return 1;
    }
    if (!BringUpDefaultDesktop()) {
        printf("could not bring up Wine's desktop process\n");
        return 1;
    }
    if (!Measure("running", kRoundsWithDesktop, false, profile, launcher, minimal,
                 suite.workDir()) ||
        !MeasureMemory(launcher, minimal, suite.workDir())) {
        return 1;
    }
    return 0;
}
