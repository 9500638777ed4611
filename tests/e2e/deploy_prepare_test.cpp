// The deployment tool's prepare, as a software-distribution agent runs it:
// quiet, standard input closed, as an administrator, on a machine with two
// ZWCAD profiles whose keys only administrators may write. What it prepares
// is what a standard user's start of the launcher then finds ready.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/deploy_fixture.h"
#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/suite.h"
#include "test_paths.h"

namespace {

using e2e::DeployResult;
using e2e::LauncherRun;
using e2e::Profile;

const std::string kModuleName = suitefacts::kMenuModule;

class DeployPrepare : public e2e::TwoManagedProfiles, public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Lay()); }

    // The stub was neither started nor is it running: a start by the shell
    // would have created its process before the tool ended, and the stub
    // records itself before it ends.
    static ::testing::AssertionResult NothingStarted(const Profile& profile) {
        if (!profile.Starts().empty() || !e2e::ProcessesOf(profile.exePath).empty()) {
            return ::testing::AssertionFailure() << profile.exePath << " was started";
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(DeployPrepare, PreparesBothProfilesStartingNothing) {
    DeployResult run = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare");
    ASSERT_TRUE(run.ended) << e2e::Describe(run);
    EXPECT_EQ(suitefacts::kDeployDone, run.exitCode) << e2e::Describe(run);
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
        EXPECT_TRUE(e2e::HasLineFor(run, profile));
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
            EXPECT_TRUE(e2e::StartedSilently(user, started, suite_.workDir()));
        }
        ASSERT_TRUE(MoveFileA(hidden.c_str(), aside.exePath.c_str()));
        EXPECT_TRUE(e2e::HoldsRuntimeFiles(started));
    }
    EXPECT_EQ(registry, Registry()) << "a standard user's start wrote into the machine's profiles";
}

TEST_F(DeployPrepare, ASecondRunChangesNothing) {
    DeployResult first = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare");
    ASSERT_EQ(suitefacts::kDeployDone, first.exitCode) << e2e::Describe(first);
    const std::string registry = Registry();
    const std::string cad = Cad();
    DeployResult second = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "PREPARE");
    EXPECT_EQ(suitefacts::kDeployDone, second.exitCode) << e2e::Describe(second);
    EXPECT_EQ(2u, second.OutLines().size()) << e2e::Describe(second);
    EXPECT_TRUE(e2e::HasLineFor(second, first_));
    EXPECT_TRUE(e2e::HasLineFor(second, second_));
    EXPECT_EQ(registry, Registry());
    EXPECT_EQ(cad, Cad());
}

// Without administrator rights the machine's profiles cannot be written:
// access denied, and no key begun.
TEST_F(DeployPrepare, AStandardUsersRunIsDeniedWithNothingHalfWrittenInTheRegistry) {
    const std::string registry = Registry();
    DeployResult run = e2e::RunDeploy(suite_, LauncherRun::As::StandardUser, "prepare");
    ASSERT_TRUE(run.ended) << e2e::Describe(run);
    EXPECT_EQ(suitefacts::kDeployAccessDenied, run.exitCode) << e2e::Describe(run);
    EXPECT_NE(std::string::npos, run.err.find("administrator")) << e2e::Describe(run);
    EXPECT_EQ(2u, run.OutLines().size()) << e2e::Describe(run);
    EXPECT_TRUE(e2e::HasLineFor(run, first_));
    EXPECT_TRUE(e2e::HasLineFor(run, second_));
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
    EXPECT_TRUE(e2e::HasLineFor(run, first_));
    EXPECT_TRUE(e2e::HoldsRuntimeFiles(first_));
    EXPECT_EQ(other, e2e::FolderSnapshot(second_.folder));
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, second_.entryKey()));
}

}  // namespace

namespace {

const REGSAM kOwnView = ONDREL_BUILD_IS_32BIT ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
const REGSAM kOtherView = ONDREL_BUILD_IS_32BIT ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;

// Like the launcher beside it, each build works in the registry view of its
// own bitness: a profile of the same name in the other view is another
// build's, and is neither prepared nor removed from here.
TEST(DeployRegistryView, PreparesAndRemovesOnlyInItsOwnView) {
    e2e::Suite suite;
    Profile own = suite.AddProfile("Default", kOwnView);
    Profile other = suite.AddProfile("Default", kOtherView);
    ASSERT_TRUE(suite.ok());
    const std::string otherBefore =
        e2e::RegistrySnapshot(HKEY_LOCAL_MACHINE, other.regKey(), kOtherView) +
        e2e::FolderSnapshot(other.folder);
    DeployResult prepared = e2e::RunDeploy(suite, LauncherRun::As::Administrator, "prepare");
    EXPECT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);
    EXPECT_EQ(1u, prepared.OutLines().size()) << e2e::Describe(prepared);
    EXPECT_TRUE(e2e::HasLineFor(prepared, own));
    EXPECT_TRUE(
        e2e::HoldsText(HKEY_LOCAL_MACHINE, own.entryKey(), "LOADER", suite.menuModule(), kOwnView));
    EXPECT_TRUE(e2e::HoldsRuntimeFiles(own));
    DeployResult removed = e2e::RunDeploy(suite, LauncherRun::As::Administrator, "remove");
    EXPECT_EQ(suitefacts::kDeployDone, removed.exitCode) << e2e::Describe(removed);
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, own.entryKey(), kOwnView));
    EXPECT_EQ(otherBefore, e2e::RegistrySnapshot(HKEY_LOCAL_MACHINE, other.regKey(), kOtherView) +
                               e2e::FolderSnapshot(other.folder));
}

}  // namespace
