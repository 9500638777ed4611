// What a profile's failed steps make of the run's exit code: a suite's file
// refused as a source in the middle of the copy, or a key refused by the
// rule, is the same "others may change it" (6) as a refusal before the run,
// whatever else failed beside it; a plain failure stays 1.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "deploy/exit_code.h"
#include "deploy/verbs.h"
#include "prepare/step_failures.h"
#include "tests/support/case_names.h"

namespace {

using testcase::operator<<;

enum class Step { SourceRefused, KeyRefused, OtherFailure, SourceRefusedAndOther };

struct ReportCase {
    const char* label;
    Step step;
    int code;
};

const ReportCase kReportCases[] = {
    {"ASourceRefusedDuringTheCopy", Step::SourceRefused, kExitOthersMayChange},
    {"AKeyRefusedOnTheWay", Step::KeyRefused, kExitOthersMayChange},
    {"AnotherFailure", Step::OtherFailure, kExitFailed},
    {"ASourceRefusedBesideAnotherFailure", Step::SourceRefusedAndOther, kExitOthersMayChange},
};

class StepReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(StepReportTest, GivesTheExitCodeOfWhatFailed) {
    const ReportCase& c = GetParam();
    cad_t profile;
    memset(&profile, 0, sizeof(profile));
    strcpy(profile.name, "ZWCAD 2018 [Default]");
    StepFailures failures;
    if (c.step == Step::SourceRefused || c.step == Step::SourceRefusedAndOther) {
        SourceRefused("  runtime file: not copied: a link");
    }
    if (c.step == Step::KeyRefused) {
        ChangeRefusal why;
        why.kind = RefusalKind::GrantingEntry;
        why.object = RefusedObject::Key;
        wcscpy(why.path, L"HKLM\\SOFTWARE\\ZWSoft\\ZWCAD\\2018\\Default");
        UseRefused(why);
    }
    if (c.step == Step::OtherFailure || c.step == Step::SourceRefusedAndOther) {
        StepFailed(ERROR_INVALID_DATA, "  a step failed");
    }
    RunFindings findings;
    ReportFailure(profile, failures, Verb::Prepare, findings);
    EXPECT_EQ(c.code, ExitCodeFor(findings));
}

INSTANTIATE_TEST_SUITE_P(Steps, StepReportTest, ::testing::ValuesIn(kReportCases),
                         testcase::ByLabel());

}  // namespace
