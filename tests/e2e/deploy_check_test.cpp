// The deployment tool's check, as a deployment system's detection runs it:
// exit 0 with a line per profile when every profile asked about is ready,
// otherwise exit 1 with nothing on standard output; and never a change to
// the machine, whoever runs it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/deploy_fixture.h"
#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/suite.h"

namespace {

using e2e::DeployResult;
using e2e::LauncherRun;
using e2e::Profile;

class DeployCheck : public e2e::TwoManagedProfiles,
                    public ::testing::TestWithParam<LauncherRun::As> {
protected:
    void SetUp() override { ASSERT_TRUE(Lay()); }

    void Prepare() {
        DeployResult run = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare");
        ASSERT_EQ(suitefacts::kDeployDone, run.exitCode) << e2e::Describe(run);
    }

    // The check as the parameter's user runs it, with the machine looked at
    // before and after.
    DeployResult CheckChangingNothing(const std::string& arguments = "check") {
        const std::string registry = Registry();
        const std::string cad = Cad();
        DeployResult run = e2e::RunDeploy(suite_, GetParam(), arguments);
        EXPECT_TRUE(run.ended) << e2e::Describe(run);
        EXPECT_EQ(registry, Registry());
        EXPECT_EQ(cad, Cad());
        return run;
    }
};

TEST_P(DeployCheck, AfterPrepareEveryProfileIsReported) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    DeployResult run = CheckChangingNothing();
    EXPECT_EQ(suitefacts::kDeployDone, run.exitCode) << e2e::Describe(run);
    const auto lines = run.OutLines();
    ASSERT_EQ(2u, lines.size()) << e2e::Describe(run);
    EXPECT_TRUE(e2e::HasLineFor(run, first_));
    EXPECT_TRUE(e2e::HasLineFor(run, second_));
}

// The suite was updated: a start would copy the new file, so the machine
// is no longer ready, and the detection must not say "installed".
TEST_P(DeployCheck, AnUpdatedRuntimeFileOfTheSuiteMakesItNotReady) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    ASSERT_TRUE(testfs::WriteFile(suite_.root() + "\\dotnet\\superficiesOndrel7.dll",
                                  "superficiesOndrel7.dll in its next version\n"));
    DeployResult run = CheckChangingNothing();
    EXPECT_EQ(suitefacts::kDeployFailed, run.exitCode) << e2e::Describe(run);
    EXPECT_EQ("", run.out);
    EXPECT_NE(std::string::npos, run.err.find("superficiesOndrel7.dll")) << e2e::Describe(run);
}

// Nothing prepared yet: not ready, and the check creates no key on its way
// (the "Applications" keys a preparation would create stay absent).
TEST_P(DeployCheck, BeforePrepareNothingIsReadyAndNothingIsMade) {
    DeployResult run = CheckChangingNothing();
    EXPECT_EQ(suitefacts::kDeployFailed, run.exitCode) << e2e::Describe(run);
    EXPECT_EQ("", run.out);
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, first_.regKey() + "\\Applications"));
}

// One profile ready is enough when only that one is asked about.
TEST_P(DeployCheck, OnlyTheProfileAskedAboutCounts) {
    DeployResult prepared =
        e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare --profile Ondrel");
    ASSERT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);
    DeployResult one = CheckChangingNothing("check --Profile ONDREL");
    EXPECT_EQ(suitefacts::kDeployDone, one.exitCode) << e2e::Describe(one);
    EXPECT_EQ(1u, one.OutLines().size()) << e2e::Describe(one);
    EXPECT_TRUE(e2e::HasLineFor(one, second_));
    DeployResult both = CheckChangingNothing();
    EXPECT_EQ(suitefacts::kDeployFailed, both.exitCode) << e2e::Describe(both);
    EXPECT_EQ("", both.out);
}

// A ZWCAD folder with a configuration of its own keeps it: a preparation
// leaves it, and so a check that asked for it to be the suite's would say
// "not installed" for ever.
TEST_P(DeployCheck, AHostsOwnConfigurationKeptIsReady) {
    const std::string config = first_.folder + "\\" + suitefacts::kHostConfig;
    const std::string own = "<configuration>the host's own, older</configuration>\n";
    ASSERT_TRUE(testfs::WriteFile(config, own));
    ASSERT_TRUE(testfs::SetModificationTime(config, 1500000000));
    ASSERT_NO_FATAL_FAILURE(Prepare());
    DeployResult run = CheckChangingNothing();
    EXPECT_EQ(suitefacts::kDeployDone, run.exitCode) << e2e::Describe(run);
    EXPECT_EQ(2u, run.OutLines().size()) << e2e::Describe(run);
    EXPECT_TRUE(e2e::HasLineFor(run, first_));
    EXPECT_TRUE(e2e::HasLineFor(run, second_));
    std::string bytes;
    EXPECT_TRUE(testfs::ReadFile(config, bytes));
    EXPECT_EQ(own, bytes);
}

INSTANTIATE_TEST_SUITE_P(AsEither, DeployCheck,
                         ::testing::Values(LauncherRun::As::Administrator,
                                           LauncherRun::As::StandardUser),
                         [](const ::testing::TestParamInfo<LauncherRun::As>& param) {
                             return param.param == LauncherRun::As::Administrator
                                        ? std::string("Administrator")
                                        : std::string("StandardUser");
                         });

}  // namespace
