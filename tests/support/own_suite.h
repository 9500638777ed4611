#pragma once
// A test program whose code under test takes the suite from the program's
// own folder (the launcher's folder, "..\dotnet", "..\dotnet1.1") runs its
// tests from a copy of itself in a suite of its own: bin\ of a fresh folder
// in the temporary directory, which only administrators may change, as the
// end-to-end tests lay out theirs. Where the checkout lies (in a folder
// everyone may write, say) then says nothing about whether a privileged
// preparation may take the suite's files.
//
//   int main(int argc, char** argv) {
//       return testsuite::InOwnSuite() ? RunTestProgram(argc, argv)
//                                      : testsuite::RunFromOwnSuite({"probe.exe"});
//   }

#include <initializer_list>

namespace testsuite {

// The environment variable by which the copy knows it runs in its suite;
// the copy removes it, so that nothing it starts inherits it.
constexpr const char* kOwnSuiteVariable = "ONDREL_TEST_OWN_SUITE";

// True in the copy (read once, on the first call).
[[nodiscard]] bool InOwnSuite();

// Lays out the suite (this program and the `companions`, files of its own
// folder that work from the launcher's folder too, in bin\), runs the copy
// there with this program's arguments and standard handles, removes the suite and returns the
// copy's exit code. A suite that cannot be laid out or a copy that cannot be started is said on
// standard error and fails the program (exit code 1): no test runs from the
// program's own folder instead.
int RunFromOwnSuite(std::initializer_list<const char*> companions = {});

}  // namespace testsuite
