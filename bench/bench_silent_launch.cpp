// The silent path: one ready profile, no window. Measures the time from
// starting ondrel_launcher.exe to the stub ZWCAD.exe running (its record
// appears), against a minimal program that only hands the same ZWCAD.exe to
// the shell with "open", measured the same way in the same run, the two
// alternating. Goal: the launcher takes at most 1.3 times as long.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "tests/e2e/suite.h"
#include "test_paths.h"

namespace {

constexpr int kRounds = 15;
constexpr double kGoal = 1.3;
constexpr DWORD kPatienceMs = 20000;

// Starts `commandLine` and returns the milliseconds until `profile`'s stub
// has recorded one more start; negative when it did not within the
// patience. Waits for the starter to end before returning.
double TimeToStub(const e2e::Profile& profile, const std::string& commandLine,
                  const std::string& workDir) {
    size_t before = profile.Starts().size();
    double start = bench::NowMs();
    testproc::Started run = testproc::Start(commandLine, workDir);
    if (!run.ok) {
        return -1;
    }
    double elapsed = -1;
    while (bench::NowMs() - start < kPatienceMs) {
        if (profile.Starts().size() > before) {
            elapsed = bench::NowMs() - start;
            break;
        }
        Sleep(1);
    }
    testproc::WaitAndClose(run, kPatienceMs);
    return elapsed;
}

}  // namespace

int main() {
    e2e::Suite suite;
    e2e::Profile profile = suite.AddProfile("Default");
    if (!suite.ok()) {
        printf("could not lay out the suite\n");
        return 1;
    }
    std::string launcher = "\"" + suite.launcher() + "\"";
    std::string direct = "\"" + std::string(ONDREL_TEST_BIN_DIR) +
                         "\\tests\\e2e_shell_open.exe\" \"" + profile.exePath + "\"";

    // The first run registers the add-on and copies the runtime files; the
    // measured runs find the profile as a user's daily start does.
    double first = TimeToStub(profile, launcher, suite.workDir());
    if (first < 0) {
        printf("the launcher did not start ZWCAD.exe: no silent path to measure\n");
        return 1;
    }
    std::vector<double> viaLauncher, viaShell;
    for (int round = 0; round < kRounds; ++round) {
        double a = TimeToStub(profile, launcher, suite.workDir());
        double b = TimeToStub(profile, direct, suite.workDir());
        if (a < 0 || b < 0) {
            printf("round %d: the stub was not started\n", round);
            return 1;
        }
        viaLauncher.push_back(a);
        viaShell.push_back(b);
    }
    bench::Summary launcherTime = bench::Summarize(viaLauncher);
    bench::Summary shellTime = bench::Summarize(viaShell);
    printf("start to ZWCAD.exe running, one ready profile\n");
    printf("  first launcher run (registers, copies files): %.1f ms\n", first);
    bench::Print("ondrel_launcher.exe", launcherTime, viaLauncher.size());
    bench::Print("minimal ShellExecuteA program", shellTime, viaShell.size());
    double ratio = launcherTime.median / shellTime.median;
    printf("  ratio of medians: %.2f (goal <= %.1f): %s\n", ratio, kGoal,
           ratio <= kGoal ? "met" : "NOT met");
    return 0;
}
