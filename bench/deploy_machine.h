#pragma once
// What the deployment tool's benchmarks share: a machine with ten ZWCAD 2018
// profiles, laid out as the end-to-end tests lay one out, with the tool and
// the bare program (bench/support/bare_deploy.cpp) beside the launcher in
// the suite's bin folder; and the two run as processes of their own, in
// alternating rounds, each round swapping which goes first, their
// lifetimes compared.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/e2e/suite.h"

namespace bench {

// Runs of a process under Wine differ by several milliseconds from one to
// the next; over 41 rounds the medians' ratio moved by a few per cent
// between runs of a benchmark.
constexpr int kDeployRounds = 41;

class DeployMachine {
public:
    DeployMachine();
    DeployMachine(const DeployMachine&) = delete;
    DeployMachine& operator=(const DeployMachine&) = delete;

    [[nodiscard]] bool ok() const { return ok_; }

    // The tool's command line for `verb`, every profile, its log the
    // suite's own (which goes with the suite).
    std::string ToolCommand(const char* verb) const;
    // The bare program's, for the same profiles and files.
    std::string BareCommand(const char* verb) const;

    // As on a machine the suite has never been prepared on: no entry under
    // any profile's Applications key, nothing but ZWCAD.exe in the CAD
    // folders. False when something could not be removed.
    [[nodiscard]] bool MakeFresh() const;
    // Every profile holds what prepare makes: the entry naming the suite's
    // menu module, and each file with the suite's bytes.
    [[nodiscard]] bool IsPrepared() const;

private:
    e2e::Suite suite_;
    std::vector<e2e::Profile> profiles_;
    std::string bare_;
    bool ok_ = false;
};

// Runs `commandLine` with its standard input, output and error on NUL, to
// its end: its lifetime in milliseconds, or negative when it could not be
// started or did not end. `exitCode` receives its exit code.
double TimeQuietRun(const std::string& commandLine, DWORD& exitCode);

struct Lifetimes {
    std::vector<double> tool;
    std::vector<double> bare;
};

// `rounds` alternating runs of the tool's and the bare program's command
// lines, the order swapped each round, after one run of each that is not
// counted. `before` is called before every run, outside the timing;
// `after` checks the run's exit code and what it left. False, saying why,
// when a run failed or `before` did.
[[nodiscard]] bool Alternate(int rounds, const std::string& tool, const std::string& bare,
                             const std::function<bool()>& before,
                             const std::function<bool(DWORD exitCode)>& after, Lifetimes& times);

// Prints both series and the ratio of their medians against `goal`.
void Report(const char* what, const Lifetimes& times, double goal);

}  // namespace bench
