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
