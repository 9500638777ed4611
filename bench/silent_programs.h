#pragma once
// What the silent-start benchmarks run: one ready profile, the launcher,
// the least program that starts the same CAD (it hands ZWCAD.exe to the
// shell with "open" and ends), and, when asked for, a launcher of an
// earlier build run from the same folder, so that a change can be measured
// against the build before it in one run.
//
// The earlier build is named by the environment variable
// ONDREL_BENCH_BEFORE, as Windows or as Unix names it: the path of its
// ondrel_launcher.exe (or ondrel_launcher32.exe), or the folder of its
// build trees (the one holding x86_64\ and i686\), from which each
// benchmark build takes the launcher of its own kind.

#include <string>
#include <vector>

#include "tests/support/e2e/suite.h"

namespace bench {

struct SilentProgram {
    const char* label;
    std::string commandLine;
};

class SilentPrograms {
public:
    // Lays out the suite, places the programs beside the launcher, and
    // runs the launcher once, which registers the add-on and copies the
    // runtime files: the measured runs find the profile as a user's daily
    // start does.
    SilentPrograms();

    // "" when everything is in place, else what is not.
    const std::string& problem() const { return problem_; }
    // The launcher first, the minimal program second, the earlier build
    // last when there is one.
    const std::vector<SilentProgram>& programs() const { return programs_; }
    const e2e::Profile& profile() const { return profile_; }
    const std::string& workDir() const { return workDir_; }
    double firstRunMs() const { return firstRunMs_; }

private:
    e2e::Suite suite_;
    e2e::Profile profile_;
    std::vector<SilentProgram> programs_;
    std::string workDir_;
    std::string problem_;
    double firstRunMs_ = -1;
};

// The programs' labels, as the tables show them.
constexpr char kLauncherLabel[] = "ondrel_launcher.exe";
constexpr char kMinimalLabel[] = "ShellExecuteA alone";
constexpr char kBeforeLabel[] = "the build before";

}  // namespace bench
