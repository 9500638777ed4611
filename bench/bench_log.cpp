// What the diagnostic log costs the silent path. Two copies of the launcher
// built from the same sources, the product's and one with the log compiled
// out (bench/support/log_off.cpp; built only for this benchmark), start the
// same ready profile in alternating rounds; each is timed from its start to
// the stub ZWCAD.exe running. Goal: with the log at most 1.03 times as long.
// Also times single log lines in-process, the cost the comparison is made of.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/stub_watch.h"
#include "bench/timing.h"
#include "common/log.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/launcher_log.h"
#include "test_paths.h"

namespace {

constexpr int kRounds = 40;
constexpr int kLines = 2000;
constexpr double kGoal = 1.03;
constexpr DWORD kPatienceMs = 20000;

// Starts `commandLine` and returns the milliseconds until `profile`'s stub
// has recorded one more start; negative when it did not within the
// patience. Waits for the starter to end before returning.
double TimeToStub(const e2e::Profile& profile, const std::string& commandLine,
                  const std::string& workDir) {
    bench::StubWatch watch(profile);
    double start = bench::NowMs();
    testproc::Started run = testproc::Start(commandLine, workDir);
    if (!run.ok) {
        return -1;
    }
    double elapsed = watch.Wait(run.process, start, kPatienceMs, false).toStub;
    (void)testproc::WaitAndClose(run, kPatienceMs);
    return elapsed;
}

// Microseconds per line of the length a start writes, the file growing.
double MicrosecondsPerLine() {
    testlog::CleanLog clean;
    double start = bench::NowMs();
    for (int i = 0; i < kLines; ++i) {
        LogLine(
            "profile \"ZWCAD 2018 [Default]\": folder C:\\Program Files\\ZWSoft\\ZWCAD 2018, "
            "key HKLM\\SOFTWARE\\ZWSoft\\ZWCAD\\2018\\Default (64-bit registry view) %d",
            i);
    }
    return (bench::NowMs() - start) * 1000.0 / kLines;
}

}  // namespace

int main() {
    printf("one log line in-process: %.1f us (%d lines, the file growing)\n", MicrosecondsPerLine(),
           kLines);

    testlog::CleanLog clean;
    e2e::Suite suite;
    e2e::Profile profile = suite.AddProfile("Default");
    const std::string withoutLog = suite.bin() + "\\ondrel_launcher_nolog.exe";
    if (!suite.ok() ||
        !testfs::Copy(std::string(ONDREL_TEST_BIN_DIR) + "\\bench\\ondrel_launcher_nolog.exe",
                      withoutLog)) {
        printf("could not lay out the suite\n");
        return 1;
    }
    const std::string with = "\"" + suite.launcher() + "\"";
    const std::string without = "\"" + withoutLog + "\"";

    // The first run registers the add-on and copies the runtime files; the
    // measured runs find the profile as a user's daily start does.
    if (TimeToStub(profile, with, suite.workDir()) < 0) {
        printf("the launcher did not start ZWCAD.exe: no silent path to measure\n");
        return 1;
    }
    std::vector<double> withTimes, withoutTimes;
    for (int round = 0; round < kRounds; ++round) {
        double a = TimeToStub(profile, with, suite.workDir());
        double b = TimeToStub(profile, without, suite.workDir());
        if (a < 0 || b < 0) {
            printf("round %d: the stub was not started\n", round);
            return 1;
        }
        withTimes.push_back(a);
        withoutTimes.push_back(b);
    }
    size_t lines = testlog::Lines().size();
    bench::Summary withLog = bench::Summarize(withTimes);
    bench::Summary noLog = bench::Summarize(withoutTimes);
    printf("start to ZWCAD.exe running, one ready profile (%zu log lines per start)\n",
           lines / (kRounds + 1));
    bench::Print("with the log", withLog, withTimes.size());
    bench::Print("log compiled out", noLog, withoutTimes.size());
    double ratio = withLog.median / noLog.median;
    bench::Interval noise = bench::RatioOfMediansInterval(withTimes, withoutTimes);
    printf("  ratio of medians: %.3f (95 %% of resamplings %.3f-%.3f) (goal <= %.2f): %s\n", ratio,
           noise.low, noise.high, kGoal, ratio <= kGoal ? "met" : "NOT met");
    return 0;
}
