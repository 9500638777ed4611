// Where the silent start's time goes, phase by phase: the launcher on one
// ready profile against the least program that starts the same CAD (and,
// with ONDREL_BENCH_BEFORE, against the launcher of an earlier build), as
// an administrator (Wine's default token) and as a standard user (the
// Administrators group deny-only), alternating in each round.
//
// Each run goes under this program's debugger, which stops the program for
// a moment at its own entry point, at the entry of ShellExecuteA, where
// that call returns, and at the entry of the system's exit, and notes the
// time of each, and of each library the program maps. The stops cost each
// program the same few round trips; each library mapped costs one more, so
// the figures are somewhat above an undebugged run's (bench_silent_launch
// measures those), but they say which phase grew when one did:
//
//   to entry     creating the process to the first instruction of the
//                program's own code: the loader, the libraries it imports
//                and their set-up, the manifest's activation context
//   start-up     the program's own work until it calls the shell: the C
//                runtime and static initialisers, the log, the folder,
//                discovery, preparation's reads, the settings
//   shell call   ShellExecuteA itself
//   after call   from the call's return to the system's exit: the lines
//                after it, closing what is open, the runtime's exit
//   exit         the system's exit to the process's end: every library
//                loaded is told the process detaches
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "bench/silent_programs.h"
#include "bench/timing.h"
#include "tests/support/debugged_run.h"

namespace {

// At 21 rounds the largest phase, to the entry point, moved by some 2 ms
// from one run to the next, as much as the start-up it is read beside; a
// round of the three programs as both users takes under a second.
constexpr int kRounds = 161;

const char* const kPhases[] = {"to entry", "start-up", "shell call", "after call", "exit", "whole"};
constexpr size_t kPhaseCount = sizeof(kPhases) / sizeof(kPhases[0]);

const testdbg::Stop kShell{"shell32.dll", "ShellExecuteA"};
const testdbg::Stop kExit{"ntdll.dll", "RtlExitUserProcess"};

// More stops to look inside the phases, from ONDREL_BENCH_MARKS:
// "library!function" entries separated by commas, each shown as the time
// from the entry point to the function's first call.
std::vector<testdbg::Stop> Marks() {
    std::vector<testdbg::Stop> marks;
    const char* text = getenv("ONDREL_BENCH_MARKS");
    std::string all = text != nullptr ? text : "";
    size_t from = 0;
    while (from < all.size()) {
        size_t comma = all.find(',', from);
        std::string one =
            all.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        size_t bang = one.find('!');
        if (bang != std::string::npos) {
            marks.push_back(testdbg::Stop{one.substr(0, bang), one.substr(bang + 1)});
        }
        from = comma == std::string::npos ? all.size() : comma + 1;
    }
    return marks;
}

const std::vector<testdbg::Stop> kMarks = Marks();

// One run's phases in milliseconds, and the libraries mapped in each.
struct Profiled {
    bool ok = false;
    double phaseMs[kPhaseCount] = {};
    std::vector<std::string> mapped[kPhaseCount - 1];
    std::vector<double> markMs;  // after the entry, -1 for a mark not reached
};

// The moment of the stop labelled `label`; false when it was not reached.
bool MomentOf(const testdbg::DebuggedRun& run, const std::string& label, double& atMs) {
    for (size_t i = 0; i < run.hit.size(); ++i) {
        if (run.hit[i] == label) {
            atMs = run.hitMs[i];
            return true;
        }
    }
    return false;
}

Profiled ProfileOnce(const std::string& commandLine, const std::string& workDir,
                     bool asStandardUser) {
    Profiled profiled;
    testdbg::Options options;
    options.asStandardUser = asStandardUser;
    options.atEntry = true;
    options.returnsOf = {kShell};
    std::vector<testdbg::Stop> stops = {kShell, kExit};
    stops.insert(stops.end(), kMarks.begin(), kMarks.end());
    testdbg::DebuggedRun run =
        testdbg::RunUnderDebugger(commandLine, workDir, stops, nullptr, options);
    double moments[kPhaseCount] = {};
    moments[0] = run.createdMs;
    const std::string shell = kShell.library + "!" + kShell.function;
    if (!run.ended || run.exitCode != 0 || run.endedMs == 0 ||
        !MomentOf(run, testdbg::kEntry, moments[1]) || !MomentOf(run, shell, moments[2]) ||
        !MomentOf(run, shell + testdbg::kReturned, moments[3]) ||
        !MomentOf(run, kExit.library + "!" + kExit.function, moments[4])) {
        return profiled;
    }
    moments[5] = run.endedMs;
    for (size_t phase = 0; phase + 1 < kPhaseCount; ++phase) {
        profiled.phaseMs[phase] = moments[phase + 1] - moments[phase];
        for (const testdbg::Mapped& mapped : run.mapped) {
            if (mapped.atMs >= moments[phase] && mapped.atMs < moments[phase + 1]) {
                profiled.mapped[phase].push_back(mapped.library.empty() ? "?" : mapped.library);
            }
        }
    }
    profiled.phaseMs[kPhaseCount - 1] = run.endedMs - run.createdMs;
    for (const testdbg::Stop& mark : kMarks) {
        double atMs = 0;
        profiled.markMs.push_back(
            MomentOf(run, mark.library + "!" + mark.function, atMs) ? atMs - moments[1] : -1);
    }
    profiled.ok = true;
    return profiled;
}

struct Series {
    std::vector<double> phaseMs[kPhaseCount];
    std::vector<std::vector<double>> markMs = std::vector<std::vector<double>>(kMarks.size());
    Profiled last;
};

void PrintMarks(const std::vector<bench::SilentProgram>& programs,
                const std::vector<Series>& series) {
    for (size_t m = 0; m < kMarks.size(); ++m) {
        printf("  from entry to %s!%s:", kMarks[m].library.c_str(), kMarks[m].function.c_str());
        for (size_t p = 0; p < programs.size(); ++p) {
            const std::vector<double>& times = series[p].markMs[m];
            if (std::find(times.begin(), times.end(), -1.0) != times.end()) {
                printf("   %s -", programs[p].label);
            } else {
                printf("   %s %.2f", programs[p].label, bench::Summarize(times).median);
            }
        }
        printf("\n");
    }
}

double Mean(const std::vector<double>& samples) {
    double sum = 0;
    for (double sample : samples) {
        sum += sample;
    }
    return samples.empty() ? 0 : sum / static_cast<double>(samples.size());
}

// One table of medians, which a slow run now and then moves little, and
// one of means, whose phases add up to the whole: a phase that is slow only
// now and then shows in the whole's median but in no phase's.
void PrintTable(const std::vector<bench::SilentProgram>& programs,
                const std::vector<Series>& series) {
    for (bool means : {false, true}) {
        auto figure = [&](size_t p, size_t phase) {
            const std::vector<double>& samples = series[p].phaseMs[phase];
            return means ? Mean(samples) : bench::Summarize(samples).median;
        };
        printf("  %-22s", means ? "mean ms" : "median ms");
        for (const char* phase : kPhases) {
            printf(" %10s", phase);
        }
        printf("\n");
        for (size_t p = 0; p < programs.size(); ++p) {
            printf("  %-22s", programs[p].label);
            for (size_t phase = 0; phase < kPhaseCount; ++phase) {
                printf(" %10.1f", figure(p, phase));
            }
            printf("\n");
        }
        for (size_t p = 0; p < programs.size(); ++p) {
            if (p == 1) {
                continue;
            }
            printf("  %-22s", p == 0 ? "launcher - minimal" : "launcher - before");
            for (size_t phase = 0; phase < kPhaseCount; ++phase) {
                printf(" %+10.1f", figure(0, phase) - figure(p == 0 ? 1 : p, phase));
            }
            printf("\n");
        }
    }
}

// The libraries each program mapped in each phase of its last run, the
// launcher's beyond the minimal program's marked with '+'.
void PrintLibraries(const std::vector<bench::SilentProgram>& programs,
                    const std::vector<Series>& series) {
    for (size_t phase = 0; phase + 1 < kPhaseCount; ++phase) {
        std::set<std::string> minimal(series[1].last.mapped[phase].begin(),
                                      series[1].last.mapped[phase].end());
        for (size_t p = 0; p < programs.size(); ++p) {
            const std::vector<std::string>& mapped = series[p].last.mapped[phase];
            printf("  libraries mapped, %-10s %-22s %2zu:", kPhases[phase], programs[p].label,
                   mapped.size());
            for (const std::string& library : mapped) {
                printf(" %s%s", p != 1 && minimal.count(library) == 0 ? "+" : "", library.c_str());
            }
            printf("\n");
        }
    }
}

bool Measure(const bench::SilentPrograms& setup, bool asStandardUser) {
    const std::vector<bench::SilentProgram>& programs = setup.programs();
    std::vector<Series> series(programs.size());
    // One run of each first, unmeasured: the first start as this user.
    for (const bench::SilentProgram& program : programs) {
        (void)ProfileOnce(program.commandLine, setup.workDir(), asStandardUser);
    }
    for (int round = 0; round < kRounds; ++round) {
        for (size_t i = 0; i < programs.size(); ++i) {
            // Each round starts with another program, so that none always
            // finds the caches the one before it warmed.
            size_t p = (i + static_cast<size_t>(round)) % programs.size();
            Profiled run = ProfileOnce(programs[p].commandLine, setup.workDir(), asStandardUser);
            if (!run.ok) {
                printf("round %d: %s did not run its silent start to its end\n", round,
                       programs[p].label);
                return false;
            }
            for (size_t phase = 0; phase < kPhaseCount; ++phase) {
                series[p].phaseMs[phase].push_back(run.phaseMs[phase]);
            }
            for (size_t m = 0; m < kMarks.size(); ++m) {
                series[p].markMs[m].push_back(run.markMs[m]);
            }
            series[p].last = run;
        }
    }
    printf("As %s, %d alternating rounds under the debugger\n",
           asStandardUser ? "a standard user (Administrators deny-only)"
                          : "an administrator (Wine's default token)",
           kRounds);
    PrintTable(programs, series);
    PrintMarks(programs, series);
    PrintLibraries(programs, series);
    return true;
}

}  // namespace

int main() {
    bench::SilentPrograms setup;
    if (!setup.problem().empty()) {
        printf("%s\n", setup.problem().c_str());
        return 1;
    }
    printf("Silent start, one ready profile, phase by phase\n");
    return Measure(setup, false) && Measure(setup, true) ? 0 : 1;
}
