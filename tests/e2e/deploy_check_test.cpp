// The deployment tool's check, as a deployment system's detection runs it:
// exit 0 with a line per profile when every profile asked about is ready,
// otherwise exit 1 with nothing on standard output; and never a change to
// the machine, whoever runs it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/suite.h"

namespace {

using e2e::DeployResult;
using e2e::LauncherRun;
using e2e::Profile;

class DeployCheck : public ::testing::TestWithParam<LauncherRun::As> {
protected:
    void SetUp() override {
        first_ = suite_.AddProfile("Default");
        second_ = suite_.AddProfile("Ondrel");
        ASSERT_TRUE(suite_.LockForAdministrators(first_));
        ASSERT_TRUE(suite_.LockForAdministrators(second_));
        ASSERT_TRUE(suite_.ok());
    }

    void Prepare() {
        DeployResult run = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare");
        ASSERT_EQ(suitefacts::kDeployDone, run.exitCode) << e2e::Describe(run);
    }

    // The check as the parameter's user runs it, with the machine looked at
    // before and after.
    DeployResult CheckChangingNothing(const std::string& arguments = "check") {
        const std::string registry =
            e2e::RegistrySnapshot(HKEY_LOCAL_MACHINE, suitefacts::kReleaseKey);
        const std::string cad = e2e::FolderSnapshot(suite_.root() + "\\cad");
        DeployResult run = e2e::RunDeploy(suite_, GetParam(), arguments);
        EXPECT_TRUE(run.ended) << e2e::Describe(run);
        EXPECT_TRUE(run.windowsSeen.empty()) << "it showed \"" << run.windowsSeen.front() << "\"";
        EXPECT_EQ(registry, e2e::RegistrySnapshot(HKEY_LOCAL_MACHINE, suitefacts::kReleaseKey));
        EXPECT_EQ(cad, e2e::FolderSnapshot(suite_.root() + "\\cad"));
        return run;
    }

    e2e::Suite suite_;
    Profile first_;
    Profile second_;
};

TEST_P(DeployCheck, AfterPrepareEveryProfileIsReported) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    DeployResult run = CheckChangingNothing();
    EXPECT_EQ(suitefacts::kDeployDone, run.exitCode) << e2e::Describe(run);
    const auto lines = run.OutLines();
    ASSERT_EQ(2u, lines.size()) << e2e::Describe(run);
    for (const Profile& profile : {first_, second_}) {
        bool named = false;
        for (const std::string& line : lines) {
            named = named || line.rfind(profile.name + ":", 0) == 0;
        }
        EXPECT_TRUE(named) << "no line for " << profile.name << " in\n" << run.out;
    }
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
