// The chooser's opening with 1, 10 and 100 profiles, as a user meets it: the
// time from starting ondrel_launcher.exe to its window being visible, process
// start-up and discovery included. Every profile is prepared
// before the window shows, so the time grows with the count. The launcher
// runs as a standard user and the profiles are not registered, so even one
// profile opens the chooser (the state of a user's first start); each window
// is closed with Escape.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/e2e/ui_probe.h"

namespace {

constexpr int kRounds = 11;
constexpr DWORD kPatienceMs = 60000;

// Milliseconds until the chooser is visible; negative when none came.
double TimeToChooser(const e2e::Suite& suite) {
    double start = bench::NowMs();
    e2e::LauncherRun run(suite, e2e::LauncherRun::As::StandardUser);
    HWND window = run.WaitForWindow(kPatienceMs);
    double elapsed = bench::NowMs() - start;
    if (window == nullptr || e2e::Child(window, e2e::kCadListId) == nullptr) {
        return -1;
    }
    (void)e2e::PressEscape(window);
    (void)run.WaitForExit(kPatienceMs);
    return elapsed;
}

}  // namespace

int main() {
    printf("start to chooser visible, standard user, profiles not registered\n");
    double perProfile = 0, one = 0;
    for (int count : {1, 10, 100}) {
        e2e::Suite suite;
        for (int i = 0; i < count; ++i) {
            char key[32];
            snprintf(key, sizeof(key), "Perfil%03d", i);
            (void)suite.LockForAdministrators(suite.AddProfile(key));
        }
        if (!suite.ok()) {
            printf("could not lay out %d profiles\n", count);
            return 1;
        }
        // The first opening copies the runtime files into every CAD folder.
        double first = TimeToChooser(suite);
        if (first < 0) {
            printf("the launcher showed no chooser for %d profile(s)\n", count);
            return 1;
        }
        std::vector<double> samples;
        for (int round = 0; round < kRounds; ++round) {
            double t = TimeToChooser(suite);
            if (t >= 0) {
                samples.push_back(t);
            }
        }
        bench::Summary s = bench::Summarize(samples);
        char label[64];
        snprintf(label, sizeof(label), "%3d profile(s), first %.0f ms;", count, first);
        bench::Print(label, s, samples.size());
        if (count == 1) {
            one = s.median;
        } else {
            perProfile = (s.median - one) / (count - 1);
            printf("    about %.2f ms more per profile than with one\n", perProfile);
        }
    }
    return 0;
}
