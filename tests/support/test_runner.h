#pragma once
// Runs a test program's tests and returns its exit code: what the main() of
// every test program does, after making whatever that program needs first.
// A copy of the test program that a test starts by mistake runs no test and
// ends at once (tests/support/test_runner.cpp says how).
int RunTestProgram(int argc, char** argv);

// The environment variable by which a copy knows it is one: it names the
// file where the copy records its command line.
constexpr const char* kTestSuiteCopiesVariable = "ONDREL_TEST_SUITE_COPIES";
// The exit code of a copy that ended without running.
constexpr int kTestSuiteCopyExitCode = 3;

// The longest one test may run, set-up and tear-down included: one that
// runs past it (a loop that never ends, a wait that nothing ends) is named
// as failed and its program ends at once with kTestTimeLimitExitCode, well
// before CTest's own limit would end it without a name. A test program
// started with the variable set to a number of milliseconds takes that
// limit instead.
constexpr unsigned long kTestTimeLimitMs = 45000;
constexpr const char* kTestTimeLimitVariable = "ONDREL_TEST_TIME_LIMIT_MS";
constexpr int kTestTimeLimitExitCode = 1;
// A test whose work must take longer (one that shows a wait bounded at a
// minute) raises its own limit, from its start, to `limitMs`, for itself
// alone; a lower value than the program's limit changes nothing.
void RaiseThisTestsTimeLimit(unsigned long limitMs);
// A test that crashes is named as failed too, and its program ends with
// this code at once: without it, Wine would start its debugger on the
// crashed program and wait there for nobody, the time limit with it.
constexpr int kTestCrashExitCode = 4;
