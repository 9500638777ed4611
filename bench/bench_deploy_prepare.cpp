// The deployment tool's prepare of ten profiles on a machine it has never
// seen (no entry under any profile, nothing but ZWCAD.exe in the CAD
// folders), against a bare program that makes only the copies and registry
// writes prepare makes there: 70 files each written beside its place
// (CopyFileA to "<dest>~") and moved into it (MoveFileExA), as the tool
// puts its copies in place, and for each profile one RegCreateKeyExA and
// two RegSetValueExA. Each run is a process of its own,
// timed from its start to its end; the machine is made fresh again before
// every run, outside the timing, and checked to hold what prepare makes
// after it. Goal: the tool's median lifetime within 1.2 times the bare
// program's.
#include <cstdio>

#include "bench/deploy_machine.h"

namespace {

constexpr double kGoal = 1.2;

}  // namespace

int main() {
    bench::DeployMachine machine;
    if (!machine.ok()) {
        printf("could not lay out the machine\n");
        return 1;
    }
    bench::Lifetimes times;
    if (!bench::Alternate(
            bench::kDeployRounds, machine.ToolCommand("prepare"), machine.BareCommand("prepare"),
            [&] { return machine.MakeFresh(); },
            [&](DWORD exitCode) { return exitCode == 0 && machine.IsPrepared(); }, times)) {
        return 1;
    }
    printf("prepare of 10 profiles on a fresh machine, %d alternating rounds\n",
           bench::kDeployRounds);
    bench::Report("prepare", times, kGoal);
    return 0;
}
