// The guards every test run relies on, each shown to fire: a copy of a
// test program that a test starts by mistake runs no test, a test that
// never ends is named and ends its program, and the run's last check
// finds, names and removes what a test left behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/registry.h"
#include "tests/support/suite_facts.h"
#include "tests/support/test_runner.h"
#include "test_paths.h"

namespace {

std::string ThisProgram() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    return std::string(path, length < sizeof(path) ? length : 0);
}

// Points the variable that marks a copy elsewhere while it lives, so that
// the copies a test starts on purpose record themselves there and not in
// this run's own list, which would fail the run.
class CopiesRecordedIn {
public:
    explicit CopiesRecordedIn(const std::string& path) {
        char value[MAX_PATH];
        DWORD length = GetEnvironmentVariableA(kTestSuiteCopiesVariable, value, sizeof(value));
        had_ = length > 0 && length < sizeof(value);
        before_.assign(value, had_ ? length : 0);
        ok_ = SetEnvironmentVariableA(kTestSuiteCopiesVariable, path.c_str()) != FALSE;
    }
    ~CopiesRecordedIn() {
        SetEnvironmentVariableA(kTestSuiteCopiesVariable, had_ ? before_.c_str() : nullptr);
    }
    bool ok() const { return ok_; }

private:
    bool had_ = false;
    bool ok_ = false;
    std::string before_;
};

struct CopyCase {
    const char* label;
    const char* filter;  // what the copy's command line asks to run
    long exitCode;
    bool ranTheSuite;  // it wrote its report
};

class TestProgramCopy : public ::testing::TestWithParam<CopyCase> {};

// Started as a wrong restart would start it: this very program, with a
// command-line tail of its own, from inside a test. Only a copy asked to
// run no test at all (a restart checked on purpose) goes as far as its
// report; any other ends at once with its own exit code and records itself.
TEST_P(TestProgramCopy, RunsNoTestUnlessAskedToRunNone) {
    const CopyCase& c = GetParam();
    testfs::TempDir dir;
    const std::string copies = dir / "copies.log";
    const std::string report = dir / "report.xml";
    const std::string command = "\"" + ThisProgram() + "\" --gtest_filter=" + c.filter +
                                " \"--gtest_output=xml:" + report + "\"";
    long exitCode = -1;
    {
        CopiesRecordedIn recorded(copies);
        ASSERT_TRUE(recorded.ok());
        exitCode = testproc::Run(command, 60000);
    }
    EXPECT_EQ(c.exitCode, exitCode);
    EXPECT_EQ(c.ranTheSuite, testfs::Exists(report));
    std::string recorded;
    if (c.ranTheSuite) {
        EXPECT_FALSE(testfs::Exists(copies)) << "a copy asked to run nothing recorded itself";
    } else {
        ASSERT_TRUE(testfs::ReadFile(copies, recorded)) << "the copy did not record itself";
        EXPECT_NE(std::string::npos, recorded.find(c.filter)) << recorded;
    }
}

INSTANTIATE_TEST_SUITE_P(Guard, TestProgramCopy,
                         ::testing::Values(CopyCase{"a_wrong_restart", "NoSuchSuite.NoSuchCase",
                                                    kTestSuiteCopyExitCode, false},
                                           CopyCase{"a_restart_asked_to_run_nothing", "-*", 0,
                                                    true}),
                         testcase::ByLabel());

// The run's last check, run on what this test leaves on purpose under the
// places it watches: a value under the profiles' key, an empty key under
// the machine's settings, a test folder under the temporary directory.
TEST(LeftoverCheck, ListsAndRemovesWhatATestLeftBehind) {
    const std::string valueKey = std::string(suitefacts::kCadKey) + "\\OndrelLeftoverProbe";
    const std::string emptyKey = std::string(suitefacts::kSettingsTop) + "\\OndrelLeftoverProbe";
    testreg::ScopedTree valueTree(HKEY_CURRENT_USER, valueKey);
    testreg::ScopedTree emptyTree(HKEY_LOCAL_MACHINE, emptyKey, KEY_WOW64_32KEY);
    testfs::TempDir folder;
    ASSERT_TRUE(testreg::SetString(HKEY_CURRENT_USER, valueKey, "Planted", "by the test"));
    ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, emptyKey, KEY_WOW64_32KEY));
    ASSERT_TRUE(testfs::WriteFile(folder / "inside.txt", "planted"));

    // The listing goes beside this program, where the check does not look.
    const std::string output = ThisProgram() + ".leftovers.txt";
    const std::string check = std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\leftover_check.exe";
    long exitCode = testproc::RunWithOutput("\"" + check + "\"", output, 30000);
    std::string listing;
    bool read = testfs::ReadFile(output, listing);
    DeleteFileA(output.c_str());
    ASSERT_TRUE(read);

    EXPECT_EQ(1, exitCode) << listing;
    std::vector<std::string> named;
    for (const std::string& line : testfs::SplitLines(listing)) {
        if (line.rfind("  ", 0) == 0) {
            named.push_back(line.substr(2));
        }
    }
    const std::vector<std::string> planted = {
        "HKCU\\" + valueKey + " (user): value \"Planted\"",
        "HKLM\\" + emptyKey + " (32-bit view): empty key",
        folder.path(),
    };
    EXPECT_EQ(planted, named) << "anything more was left by an earlier test";
    EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, valueKey));
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, emptyKey, KEY_WOW64_32KEY));
    EXPECT_FALSE(testfs::Exists(folder.path()));
}

// Sets an environment variable while it lives (none: `value` nullptr) and
// puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        char before[MAX_PATH];
        DWORD length = GetEnvironmentVariableA(name, before, sizeof(before));
        had_ = length > 0 && length < sizeof(before);
        before_.assign(before, had_ ? length : 0);
        ok_ = SetEnvironmentVariableA(name, value) != FALSE || value == nullptr;
    }
    ~ScopedVariable() { SetEnvironmentVariableA(name_, had_ ? before_.c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    bool ok() const { return ok_; }

private:
    const char* name_;
    bool had_ = false;
    bool ok_ = false;
    std::string before_;
};

// Runs past the limit its program was given, within the one it raised
// itself to: passes. Run only by ATestMayRaiseItsOwnLimit, before the
// next, which then has its program's limit again.
TEST(WouldNeverEnd, DISABLED_RaisesItsLimitAndEnds) {
    RaiseThisTestsTimeLimit(30000);
    Sleep(1200);
}

// Never ends: what the time limit is there for. Run only by the test below.
TEST(WouldNeverEnd, DISABLED_Waits) {
    HANDLE nothing = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(nothing, INFINITE);
    CloseHandle(nothing);
}

// Crashes, as a read through a wrong index does. Run only by the test below.
TEST(WouldNeverEnd, DISABLED_Crashes) {
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

// Raises its own limit past the one its program was given, then would
// never end: ended at the raised limit. Run only by the test below.
TEST(WouldNeverEnd, DISABLED_RaisesItsLimitAndWaits) {
    RaiseThisTestsTimeLimit(900);
    HANDLE nothing = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(nothing, INFINITE);
    CloseHandle(nothing);
}

struct LimitCase {
    const char* label;
    const char* test;  // the disabled test the program runs alone
    long exitCode;
    const char* said;  // what it says after the test's name
};

class TimeLimitGuard : public ::testing::TestWithParam<LimitCase> {};

// This very program, run as a test run of its own (not a mistaken copy) on
// a test that never ends, with a short limit, or on one that crashes: it
// names that test as failed and ends, instead of running (or waiting in
// Wine's debugger) until CTest ends it.
TEST_P(TimeLimitGuard, ATestThatWouldNeverEndIsNamedAndEndsItsProgram) {
    const LimitCase& c = GetParam();
    testfs::TempDir dir;
    const std::string output = dir / "output.txt";
    long exitCode = -1;
    {
        ScopedVariable notACopy(kTestSuiteCopiesVariable, nullptr);
        ScopedVariable limit(kTestTimeLimitVariable, "300");
        ASSERT_TRUE(notACopy.ok() && limit.ok());
        exitCode = testproc::RunWithOutput("\"" + ThisProgram() + "\" --gtest_filter=" + c.test +
                                               " --gtest_also_run_disabled_tests",
                                           output, 60000);
    }
    EXPECT_EQ(c.exitCode, exitCode) << "-1: it did not end by itself";
    std::string said;
    ASSERT_TRUE(testfs::ReadFile(output, said));
    EXPECT_NE(std::string::npos, said.find(std::string("[  FAILED  ] ") + c.test + ": " + c.said))
        << said;
}

// A test that raised its own limit runs past the program's and passes;
// the next test has the program's limit again.
TEST(TimeLimitGuard, ATestMayRaiseItsOwnLimit) {
    testfs::TempDir dir;
    const std::string output = dir / "output.txt";
    long exitCode = -1;
    {
        ScopedVariable notACopy(kTestSuiteCopiesVariable, nullptr);
        ScopedVariable limit(kTestTimeLimitVariable, "300");
        ASSERT_TRUE(notACopy.ok() && limit.ok());
        exitCode = testproc::RunWithOutput(
            "\"" + ThisProgram() +
                "\" --gtest_filter=WouldNeverEnd.DISABLED_RaisesItsLimitAndEnds:"
                "WouldNeverEnd.DISABLED_Waits --gtest_also_run_disabled_tests",
            output, 60000);
    }
    std::string said;
    ASSERT_TRUE(testfs::ReadFile(output, said));
    EXPECT_NE(std::string::npos,
              said.find("[       OK ] WouldNeverEnd.DISABLED_RaisesItsLimitAndEnds"))
        << said;
    EXPECT_NE(std::string::npos,
              said.find("[  FAILED  ] WouldNeverEnd.DISABLED_Waits: still running after 300 ms"))
        << said;
    EXPECT_EQ(kTestTimeLimitExitCode, exitCode) << "-1: it did not end by itself";
}

INSTANTIATE_TEST_SUITE_P(
    Guard, TimeLimitGuard,
    ::testing::Values(LimitCase{"a_test_that_never_ends", "WouldNeverEnd.DISABLED_Waits",
                                kTestTimeLimitExitCode, "still running after 300 ms"},
                      LimitCase{"a_test_that_raised_its_limit",
                                "WouldNeverEnd.DISABLED_RaisesItsLimitAndWaits",
                                kTestTimeLimitExitCode, "still running after 900 ms"},
                      LimitCase{"a_test_that_crashes", "WouldNeverEnd.DISABLED_Crashes",
                                kTestCrashExitCode, "crashed (exception 0xc0000005)"}),
    [](const ::testing::TestParamInfo<LimitCase>& param) {
        return std::string(param.param.label);
    });

}  // namespace
