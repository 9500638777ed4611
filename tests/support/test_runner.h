#pragma once
// Runs a test program's tests and returns its exit code: what the main() of
// every test program does, after making whatever that program needs first.
// A copy of the test program that a test starts by mistake runs no test and
// ends at once (tests/support/test_runner.cpp says how).
int RunTestProgram(int argc, char** argv);
