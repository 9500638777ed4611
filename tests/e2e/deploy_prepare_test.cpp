// The deployment tool's prepare, as a software-distribution agent runs it:
// quiet, standard input closed, as an administrator, on a machine with two
// ZWCAD profiles whose keys only administrators may write. What it prepares
// is what a standard user's start of the launcher then finds ready.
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

const std::string kModuleName = suitefacts::kMenuModule;

class DeployPrepare : public ::testing::Test {
protected:
    void SetUp() override {
        first_ = suite_.AddProfile("Default");
        second_ = suite_.AddProfile("Ondrel");
        ASSERT_TRUE(suite_.LockForAdministrators(first_));
        ASSERT_TRUE(suite_.LockForAdministrators(second_));
        ASSERT_TRUE(suite_.ok());
    }

    std::string Registry() const {
        return e2e::RegistrySnapshot(HKEY_LOCAL_MACHINE, suitefacts::kReleaseKey);
    }

    // The stub was neither started nor is it running: a start by the shell
    // would have created its process before the tool ended, and the stub
    // records itself before it ends.
    static ::testing::AssertionResult NothingStarted(const Profile& profile) {
        if (!profile.Starts().empty() || !e2e::ProcessesOf(profile.exePath).empty()) {
            return ::testing::AssertionFailure() << profile.exePath << " was started";
        }
        return ::testing::AssertionSuccess();
    }

    e2e::Suite suite_;
    Profile first_;
    Profile second_;
};

TEST_F(DeployPrepare, PreparesBothProfilesStartingNothing) {
    DeployResult run = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare");
    ASSERT_TRUE(run.ended) << e2e::Describe(run);
    EXPECT_EQ(suitefacts::kDeployDone, run.exitCode) << e2e::Describe(run);
    EXPECT_TRUE(run.windowsSeen.empty()) << "it showed \"" << run.windowsSeen.front() << "\"";
    EXPECT_EQ("", run.err);
    const auto lines = run.OutLines();
    ASSERT_EQ(2u, lines.size()) << e2e::Describe(run);
    for (const Profile& profile : {first_, second_}) {
        SCOPED_TRACE(profile.name);
        EXPECT_TRUE(NothingStarted(profile));
        EXPECT_TRUE(e2e::HoldsRuntimeFiles(profile));
        EXPECT_TRUE(e2e::HoldsText(HKEY_LOCAL_MACHINE, profile.entryKey(), "LOADER",
                                   suite_.bin() + "\\" + kModuleName));
        EXPECT_TRUE(e2e::HoldsDword(HKEY_LOCAL_MACHINE, profile.entryKey(), "LOADCTRLS", 2));
        EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, profile.entryKey()))
            << "a user's copy of the profile is never written";
        bool named = false;
        for (const std::string& line : lines) {
            named = named || line.rfind(profile.name + ":", 0) == 0;
        }
        EXPECT_TRUE(named) << "no line for " << profile.name << " in\n" << run.out;
    }
}

// The launcher opens its chooser whenever it finds two profiles, so each
// profile is started alone: the other's ZWCAD.exe is out of the way, which
// leaves it out of the launcher's discovery.
TEST_F(DeployPrepare, AfterwardsAStandardUsersStartOfEachProfileIsSilent) {
    DeployResult run = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare");
    ASSERT_EQ(suitefacts::kDeployDone, run.exitCode) << e2e::Describe(run);
    const std::string registry = Registry();
    for (const auto& pair : {std::make_pair(first_, second_), std::make_pair(second_, first_)}) {
        const Profile& started = pair.first;
        const Profile& aside = pair.second;
        SCOPED_TRACE(started.name);
        const std::string hidden = aside.exePath + ".aside";
        ASSERT_TRUE(MoveFileA(aside.exePath.c_str(), hidden.c_str()));
        {
            LauncherRun user(suite_, LauncherRun::As::StandardUser);
            ASSERT_TRUE(user.started());
            EXPECT_TRUE(user.WaitForExit()) << "the launcher is still running";
            EXPECT_TRUE(user.windowsSeen().empty())
                << "it showed \"" << user.windowsSeen().front() << "\"";
            EXPECT_EQ(0u, user.exitCode());
        }
        ASSERT_TRUE(MoveFileA(hidden.c_str(), aside.exePath.c_str()));
        const auto starts = started.WaitForStarts(1);
        ASSERT_EQ(1u, starts.size());
        EXPECT_TRUE(e2e::StartedByShellOpen(starts[0], started, suite_.workDir()));
        EXPECT_TRUE(e2e::HoldsRuntimeFiles(started));
    }
    EXPECT_EQ(registry, Registry()) << "a standard user's start wrote into the machine's profiles";
}

TEST_F(DeployPrepare, ASecondRunChangesNothing) {
    DeployResult first = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare");
    ASSERT_EQ(suitefacts::kDeployDone, first.exitCode) << e2e::Describe(first);
    const std::string registry = Registry();
    const std::string cad = e2e::FolderSnapshot(suite_.root() + "\\cad");
    DeployResult second = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "PREPARE");
    EXPECT_EQ(suitefacts::kDeployDone, second.exitCode) << e2e::Describe(second);
    EXPECT_EQ(2u, second.OutLines().size()) << e2e::Describe(second);
    EXPECT_EQ(registry, Registry());
    EXPECT_EQ(cad, e2e::FolderSnapshot(suite_.root() + "\\cad"));
}

// Without administrator rights the machine's profiles cannot be written:
// access denied, and no key begun.
TEST_F(DeployPrepare, AStandardUsersRunIsDeniedWithNothingHalfWrittenInTheRegistry) {
    const std::string registry = Registry();
    DeployResult run = e2e::RunDeploy(suite_, LauncherRun::As::StandardUser, "prepare");
    ASSERT_TRUE(run.ended) << e2e::Describe(run);
    EXPECT_EQ(suitefacts::kDeployAccessDenied, run.exitCode) << e2e::Describe(run);
    EXPECT_TRUE(run.windowsSeen.empty()) << "it showed \"" << run.windowsSeen.front() << "\"";
    EXPECT_NE(std::string::npos, run.err.find("administrator")) << e2e::Describe(run);
    EXPECT_EQ(2u, run.OutLines().size()) << e2e::Describe(run);
    EXPECT_EQ(registry, Registry());
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, first_.regKey() + "\\Applications"));
}

// One profile asked for by its key name, in any letter case: the other
// is left as it was.
TEST_F(DeployPrepare, OneProfileByItsKeyName) {
    const std::string other = e2e::FolderSnapshot(second_.folder);
    DeployResult run =
        e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare /PROFILE default");
    EXPECT_EQ(suitefacts::kDeployDone, run.exitCode) << e2e::Describe(run);
    ASSERT_EQ(1u, run.OutLines().size()) << e2e::Describe(run);
    EXPECT_EQ(0u, run.OutLines()[0].rfind(first_.name + ":", 0)) << run.out;
    EXPECT_TRUE(e2e::HoldsRuntimeFiles(first_));
    EXPECT_EQ(other, e2e::FolderSnapshot(second_.folder));
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, second_.entryKey()));
}

}  // namespace
