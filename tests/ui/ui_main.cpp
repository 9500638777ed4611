// The main() of ui_tests. The program holds two application objects for the
// whole run: the launcher's own, whose start-up decision and commands the
// tests run, and the test program's, which the framework talks to (the
// chooser's unhandled commands reach it and are counted there). The
// framework talks to the one made last, so the launcher's is made first.
//
// The launcher's code takes the suite from this program's own folder (the
// chooser's worlds put Menu7.dll there), so the tests run from a copy of
// the program in a suite of its own (tests/support/own_suite.h says why).
#include "app/ondrel_app.h"
#include "tests/support/own_suite.h"
#include "tests/support/test_runner.h"
#include "tests/ui/ui_support.h"

int main(int argc, char** argv) {
    if (!testsuite::InOwnSuite()) {
        return testsuite::RunFromOwnSuite();
    }
    COndrel6EXEApp launcherApp;
    uitest::TestApp testApp;
    uitest::UseApps(testApp, launcherApp);
    return RunTestProgram(argc, argv);
}
