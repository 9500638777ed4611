// Each of the deployment tool's exit codes from the cause a deployment
// system meets it with, and what the tool leaves on the machine then;
// with the order of seriousness where two causes meet. No window on any
// path.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/deploy_fixture.h"
#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/suite.h"

namespace {

using e2e::DeployResult;
using e2e::LauncherRun;
using e2e::Profile;

class DeployExitCodes : public e2e::OneManagedProfile, public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Lay()); }
};

struct CommandLineCase {
    const char* label;
    const char* arguments;
    const char* problem;  // the line standard error gives first, after the program's name
};

// Usage on standard error, nothing done, whatever the verb.
TEST_F(DeployExitCodes, AWrongCommandLineGivesTwoAndTouchesNothing) {
    const CommandLineCase cases[] = {
        {"unknown option", "prepare --force", "unknown option: --force"},
        {"no verb", "", "no verb (prepare, check or remove)"},
        {"a value missing", "remove --profile", "option without its value: --profile"},
        {"two verbs", "prepare remove", "more than one verb: remove"},
    };
    const std::string before = Machine();
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(c.label);
        DeployResult run = Deploy(c.arguments);
        EXPECT_EQ(suitefacts::kDeployBadCommandLine, run.exitCode) << e2e::Describe(run);
        EXPECT_EQ("", run.out);
        EXPECT_NE(std::string::npos, run.err.find(std::string(": ") + c.problem))
            << e2e::Describe(run);
        EXPECT_NE(std::string::npos, run.err.find("Usage:")) << e2e::Describe(run);
    }
    EXPECT_EQ(before, Machine());
}

TEST_F(DeployExitCodes, HelpInEachSpellingGoesToStandardOutput) {
    for (const char* help : {"--help", "/?", "-h", "prepare /HELP"}) {
        SCOPED_TRACE(help);
        DeployResult run = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, help, false);
        EXPECT_EQ(suitefacts::kDeployDone, run.exitCode) << e2e::Describe(run);
        EXPECT_EQ(0u, run.out.find("Usage:")) << e2e::Describe(run);
        EXPECT_EQ("", run.err);
    }
}

// The suite's files are not all beside the tool: nothing is written.
TEST_F(DeployExitCodes, AMissingMenuModuleGivesFourWithNothingWritten) {
    ASSERT_TRUE(DeleteFileA(suite_.menuModule().c_str()));
    const std::string before = Machine();
    for (const char* verb : {"prepare", "check", "remove"}) {
        SCOPED_TRACE(verb);
        DeployResult run = Deploy(verb);
        EXPECT_EQ(suitefacts::kDeploySuiteIncomplete, run.exitCode) << e2e::Describe(run);
        EXPECT_EQ("", run.out);
        EXPECT_NE(std::string::npos, run.err.find("Menu7.dll")) << e2e::Describe(run);
    }
    EXPECT_EQ(before, Machine());
}

TEST_F(DeployExitCodes, AMissingRuntimeFolderGivesFour) {
    ASSERT_TRUE(testfs::RemoveTree(suite_.root() + "\\dotnet"));
    const std::string before = Machine();
    DeployResult run = Deploy("prepare");
    EXPECT_EQ(suitefacts::kDeploySuiteIncomplete, run.exitCode) << e2e::Describe(run);
    EXPECT_EQ(before, Machine());
}

TEST_F(DeployExitCodes, AProfileThatIsNotThereGivesThree) {
    const std::string before = Machine();
    DeployResult run = Deploy("prepare --profile Nadie");
    EXPECT_EQ(suitefacts::kDeployNoProfile, run.exitCode) << e2e::Describe(run);
    EXPECT_EQ("", run.out);
    EXPECT_NE(std::string::npos, run.err.find("Nadie")) << e2e::Describe(run);
    EXPECT_EQ(before, Machine());
}

TEST_F(DeployExitCodes, NoProfileAtAllGivesThree) {
    ASSERT_TRUE(DeleteFileA(profile_.exePath.c_str()));
    DeployResult run = Deploy("check");
    EXPECT_EQ(suitefacts::kDeployNoProfile, run.exitCode) << e2e::Describe(run);
    EXPECT_EQ("", run.out);
}

// A copy the suite's update needs meets the file held open by ZWCAD.
TEST_F(DeployExitCodes, AFileInUseGives1618) {
    DeployResult prepared = Deploy("prepare");
    ASSERT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);
    ASSERT_TRUE(testfs::WriteFile(suite_.root() + "\\dotnet\\ejesOndrel7.dll",
                                  "ejesOndrel7.dll in its next version\n"));
    auto held = std::make_unique<testfs::HeldOpen>(profile_.folder + "\\ejesOndrel7.dll");
    ASSERT_TRUE(held->ok());
    DeployResult run = Deploy("prepare");
    EXPECT_EQ(suitefacts::kDeployFileInUse, run.exitCode) << e2e::Describe(run);
    EXPECT_NE(std::string::npos, run.err.find("in use")) << e2e::Describe(run);
    held.reset();
    DeployResult retried = Deploy("prepare");
    EXPECT_EQ(suitefacts::kDeployDone, retried.exitCode) << e2e::Describe(retried);
}

// Where causes meet, the code names the most serious one.
TEST_F(DeployExitCodes, TheMostSeriousCauseNamesTheCode) {
    {
        SCOPED_TRACE("a wrong command line before a missing profile");
        DeployResult run = Deploy("prepare --profile Nadie --force");
        EXPECT_EQ(suitefacts::kDeployBadCommandLine, run.exitCode) << e2e::Describe(run);
    }
    {
        // A preparation meeting a file in use never comes to the entry, so
        // the two meet in a removal, which takes the entry first.
        SCOPED_TRACE("no rights before a file in use");
        DeployResult prepared = Deploy("prepare");
        ASSERT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);
        ASSERT_TRUE(
            testreg::SetKeySddl(HKEY_LOCAL_MACHINE, profile_.entryKey(), testreg::kMachineKeySddl));
        testfs::HeldOpen held(profile_.folder + "\\ejesOndrel7.dll");
        ASSERT_TRUE(held.ok());
        DeployResult run = Deploy("remove", LauncherRun::As::StandardUser);
        EXPECT_EQ(suitefacts::kDeployAccessDenied, run.exitCode) << e2e::Describe(run);
        EXPECT_NE(std::string::npos, run.err.find("in use")) << e2e::Describe(run);
    }
    ASSERT_TRUE(DeleteFileA(suite_.menuModule().c_str()));
    {
        SCOPED_TRACE("a missing menu module before a missing profile");
        DeployResult run = Deploy("prepare --profile Nadie");
        EXPECT_EQ(suitefacts::kDeploySuiteIncomplete, run.exitCode) << e2e::Describe(run);
    }
}

}  // namespace
