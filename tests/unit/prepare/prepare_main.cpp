// The main() of the preparation's tests: the code under test takes the suite
// from this program's own folder, so the tests run from a copy of the
// program in a suite of its own (tests/support/own_suite.h says why), and
// the probe with it: tests that start it mean the same launcher's folder.
#include "tests/support/own_suite.h"
#include "tests/support/test_runner.h"

int main(int argc, char** argv) {
    return testsuite::InOwnSuite() ? RunTestProgram(argc, argv)
                                   : testsuite::RunFromOwnSuite({"prepare_probe.exe"});
}
