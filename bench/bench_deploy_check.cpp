// The deployment tool's check of ten profiles that prepare has made ready,
// against a bare program that makes only the reads check makes there: the
// status (_stat64i32) of each of the seven files in the CAD folder and of
// its source in dotnet\, and for each profile the entry's two values (one
// RegOpenKeyExA, two RegQueryValueExA). Each run is a process of its own, timed from its
// start to its end. Goal: the tool's median lifetime within 1.2 times the
// bare program's.
#include <cstdio>

#include "bench/deploy_machine.h"
#include "bench/timing.h"

namespace {

constexpr double kGoal = 1.2;

}  // namespace

int main() {
    bench::DeployMachine machine;
    if (!machine.ok() || !machine.MakeFresh()) {
        printf("could not lay out the machine\n");
        return 1;
    }
    // The profiles are made ready by the tool itself, as a deployment does.
    DWORD exitCode = 1;
    if (bench::TimeQuietRun(machine.ToolCommand("prepare"), exitCode) < 0 || exitCode != 0 ||
        !machine.IsPrepared()) {
        printf("the tool's prepare did not make the profiles ready (exit code %lu)\n", exitCode);
        return 1;
    }
    bench::Lifetimes times;
    if (!bench::Alternate(
            bench::kDeployRounds, machine.ToolCommand("check"), machine.BareCommand("check"),
            [] { return true; }, [](DWORD code) { return code == 0; }, times)) {
        return 1;
    }
    printf("check of 10 ready profiles, %d alternating rounds\n", bench::kDeployRounds);
    bench::Report("check", times, kGoal);
    return 0;
}
