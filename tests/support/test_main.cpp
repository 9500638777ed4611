// The main() of every test program that needs nothing made before its tests
// run (see tests/support/test_runner.h).
#include "tests/support/test_runner.h"

int main(int argc, char** argv) {
    return RunTestProgram(argc, argv);
}
