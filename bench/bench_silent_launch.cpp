// The silent path: one ready profile, no window. ondrel_launcher.exe against
// a minimal program that only hands the same stub ZWCAD.exe to the shell
// with "open" (and, with ONDREL_BENCH_BEFORE, against the launcher of an
// earlier build), as an administrator (Wine's default token) and as a
// standard user (the Administrators group deny-only), all alternating in
// each round, each measured twice per run: from starting it to the stub
// running (the stub's record appears) and as its whole lifetime (to its
// end). Both with Wine's desktop process (explorer.exe) not running, as on
// the first start after logging in, and with it running. Then the peak
// working set of each, read as it begins to exit. Goals: the launcher's
// medians within 1.03 times the minimal program's in all eight, its peak
// working set within 1.1 times; against the earlier build, the ratio is
// shown, with no goal.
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

#include "bench/silent_programs.h"
#include "bench/stub_watch.h"
#include "bench/timing.h"
#include "common/scoped.h"
#include "tests/support/debugged_run.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

namespace {

// Runs under Wine differ by tens of milliseconds from one to the next: at
// 61 rounds the middle 95 % of a ratio's resamplings still spanned 3-5 %
// either way, more than the goal's margin. A run on a new desktop takes
// about 0.4 s here, waiting for the desktop process of the one before to
// go, and one with the desktop process running about 0.17 s, so the
// second condition gets the more rounds for the same time.
constexpr int kRoundsWithoutDesktop = 121;
constexpr int kRoundsWithDesktop = 241;
constexpr int kMemoryRuns = 7;
constexpr double kTimeGoal = 1.03;
constexpr double kMemoryGoal = 1.1;
constexpr DWORD kPatienceMs = 20000;
// Wine ends a desktop's process soon after the last program on it ended.
constexpr DWORD kDesktopGoneWithinMs = 10000;

enum class User { Administrator, Standard };
constexpr User kUsers[] = {User::Administrator, User::Standard};

const char* Named(User user) {
    return user == User::Administrator ? "as an administrator (Wine's default token)"
                                       : "as a standard user (Administrators deny-only)";
}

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

// Starts a program on `desktop` (empty: this program's own, the default)
// as `user`. The standard user's token is made before the clock starts.
testproc::Started StartOn(const std::string& desktop, const std::string& commandLine,
                          const std::string& workDir, HANDLE standardToken) {
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    std::vector<char> desktopName(desktop.begin(), desktop.end());
    desktopName.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.lpDesktop = desktop.empty() ? nullptr : desktopName.data();
    PROCESS_INFORMATION info = {};
    const char* folder = workDir.empty() ? nullptr : workDir.c_str();
    testproc::Started started;
    BOOL created = standardToken != nullptr
                       ? CreateProcessAsUserA(standardToken, nullptr, line.data(), nullptr, nullptr,
                                              FALSE, 0, nullptr, folder, &startup, &info)
                       : CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        folder, &startup, &info);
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

// A desktop that Wine has not seen yet.
std::string NewDesktop() {
    static int made = 0;
    return "WinSta0\\OndrelBench" + std::to_string(GetCurrentProcessId()) + "_" +
           std::to_string(++made);
}

// Why a run gave no time when the system did not start the program at all.
const char* const kNotStarted = "the program could not be started";

// Starts `commandLine` and times it until `profile`'s stub has recorded one
// more start and the program has ended.
bench::StubTimes TimeOnce(const e2e::Profile& profile, const std::string& commandLine,
                          const std::string& workDir, const std::string& desktop, User user) {
    bench::StubTimes times;
    unique_handle token;
    if (user == User::Standard && !testproc::MakeStandardUserToken(token)) {
        times.failure = "no standard user's token";
        times.error = GetLastError();
        return times;
    }
    bench::StubWatch watch(profile);
    double start = bench::NowMs();
    testproc::Started started = StartOn(desktop, commandLine, workDir, token.get());
    if (!started.ok) {
        times.failure = kNotStarted;
        times.error = started.error;
        return times;
    }
    times = watch.Wait(started.process, start, kPatienceMs);
    (void)testproc::WaitAndClose(started, kPatienceMs);
    return times;
}

// One run, and once more when Wine lost the start in its own set-up, before
// anything of the program ran (as the tests' starts are made again), timed
// from the new start.
bench::StubTimes TimeRun(const bench::SilentPrograms& setup, size_t p, bool newDesktop, User user,
                         int round) {
    const bench::SilentProgram& program = setup.programs()[p];
    bench::StubTimes run;
    for (int attempt = 0; attempt < 2; ++attempt) {
        run = TimeOnce(setup.profile(), program.commandLine, setup.workDir(),
                       newDesktop ? NewDesktop() : std::string(), user);
        if (run.failure != kNotStarted || !testproc::WineLostTheStart(run.error) || attempt > 0) {
            break;
        }
        printf("round %d: %s %s: %s (error %lu), tried again\n", round, program.label, Named(user),
               run.failure, static_cast<unsigned long>(run.error));
    }
    return run;
}

// What the watch saw of a run that gave no time.
void ReportFailure(const bench::StubTimes& run) {
    if (run.failure != nullptr) {
        printf("  %s (error %lu)\n", run.failure, static_cast<unsigned long>(run.error));
        return;
    }
    printf("  within %lu ms: %s; %s\n", static_cast<unsigned long>(kPatienceMs),
           run.toStub < 0 ? "no start more in the stub's record" : "the stub's record grew",
           run.lifetime < 0 ? "the program did not end" : "the program ended");
}

struct Series {
    std::vector<double> toStub;
    std::vector<double> lifetime;
};

bool Add(Series& series, const bench::StubTimes& run) {
    if (run.toStub < 0 || run.lifetime < 0) {
        return false;
    }
    series.toStub.push_back(run.toStub);
    series.lifetime.push_back(run.lifetime);
    return true;
}

// The launcher's medians against each other program's: the minimal
// program's against the goal, an earlier build's only shown.
void Compare(const char* what, const std::vector<bench::SilentProgram>& programs,
             const std::vector<std::vector<double>>& samples) {
    printf(" %s\n", what);
    for (size_t p = 0; p < programs.size(); ++p) {
        bench::Print(programs[p].label, bench::Summarize(samples[p]), samples[p].size());
    }
    double launcher = bench::Summarize(samples[0]).median;
    double ratio = launcher / bench::Summarize(samples[1]).median;
    bench::Interval noise = bench::RatioOfMediansInterval(samples[0], samples[1]);
    printf("  ratio of medians: %.3f (95 %% of resamplings %.3f-%.3f) (goal <= %.2f): %s\n", ratio,
           noise.low, noise.high, kTimeGoal, ratio <= kTimeGoal ? "met" : "NOT met");
    for (size_t p = 2; p < programs.size(); ++p) {
        noise = bench::RatioOfMediansInterval(samples[0], samples[p]);
        printf("  ratio of medians against %s: %.3f (95 %% of resamplings %.3f-%.3f)\n",
               programs[p].label, launcher / bench::Summarize(samples[p]).median, noise.low,
               noise.high);
    }
}

// Alternating rounds of the programs as both users, each run on a new
// desktop of its own (`newDesktops`) or on the default one with its
// process running.
bool Measure(const char* condition, int rounds, bool newDesktops,
             const bench::SilentPrograms& setup) {
    const std::vector<bench::SilentProgram>& programs = setup.programs();
    // One series per user and program.
    std::vector<std::vector<Series>> series(2, std::vector<Series>(programs.size()));
    const size_t runsPerRound = 2 * programs.size();
    int settled = DesktopProcesses();
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < runsPerRound; ++i) {
            if (newDesktops ? !WaitForDesktopProcesses(settled) : DesktopProcesses() == 0) {
                printf("round %d: Wine's desktop processes are not as this condition needs\n",
                       round);
                return false;
            }
            // Each round starts with another run: whichever runs right after
            // another finds Wine's caches warm, and a fixed order would
            // credit that to one side.
            size_t which = (i + static_cast<size_t>(round)) % runsPerRound;
            size_t user = which % 2;
            size_t p = which / 2;
            bench::StubTimes run = TimeRun(setup, p, newDesktops, kUsers[user], round);
            if (!Add(series[user][p], run)) {
                printf("round %d: the stub was not started by %s %s\n", round, programs[p].label,
                       Named(kUsers[user]));
                ReportFailure(run);
                return false;
            }
        }
    }
    for (size_t user = 0; user < 2; ++user) {
        printf("Wine's desktop process %s, %d alternating rounds, %s\n", condition, rounds,
               Named(kUsers[user]));
        std::vector<std::vector<double>> toStub, lifetime;
        for (const Series& one : series[user]) {
            toStub.push_back(one.toStub);
            lifetime.push_back(one.lifetime);
        }
        Compare("start to ZWCAD.exe running", programs, toStub);
        Compare("whole lifetime", programs, lifetime);
    }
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
    bench::Print(bench::kLauncherLabel, a, viaLauncher.size(), "KiB");
    bench::Print(bench::kMinimalLabel, b, viaShell.size(), "KiB");
    double ratio = a.median / b.median;
    printf("  ratio of medians: %.3f (goal <= %.1f): %s\n", ratio, kMemoryGoal,
           ratio <= kMemoryGoal ? "met" : "NOT met");
    return true;
}

}  // namespace

int main() {
    bench::SilentPrograms setup;
    if (!setup.problem().empty()) {
        printf("%s\n", setup.problem().c_str());
        return 1;
    }
    printf("Silent start, one ready profile (first run, which registers and copies: %.1f ms)\n",
           setup.firstRunMs());
    // The first start as a standard user, unmeasured.
    for (const bench::SilentProgram& program : setup.programs()) {
        (void)TimeOnce(setup.profile(), program.commandLine, setup.workDir(), NewDesktop(),
                       User::Standard);
    }
    if (!Measure("not running (a new desktop for each run)", kRoundsWithoutDesktop, true, setup)) {
        return 1;
    }
    if (!BringUpDefaultDesktop()) {
        printf("could not bring up Wine's desktop process\n");
        return 1;
    }
    if (!Measure("running", kRoundsWithDesktop, false, setup) ||
        !MeasureMemory(setup.programs()[0].commandLine, setup.programs()[1].commandLine,
                       setup.workDir())) {
        return 1;
    }
    return 0;
}
