// The deployment tool's remove, as an uninstaller calls it: it undoes what
// prepare and the launcher did, and only that. A host's own configuration,
// another application's entry and another copy of the suite's entry stay.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <thread>

#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/deploy_fixture.h"
#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/wait.h"
#include "test_paths.h"

namespace {

using e2e::DeployResult;
using e2e::LauncherRun;
using e2e::Profile;

const std::string kOtherSuitesModule = "C:\\Otro Ondrel\\bin\\Menu7.dll";
const std::string kHostsOwnConfig = "<configuration>the host's own</configuration>\n";

class DeployRemove : public e2e::ManagedMachine, public ::testing::Test {
protected:
    void SetUp() override {
        ours_ = suite_.AddProfile("Default");
        theirs_ = suite_.AddProfile("Ondrel");
        ASSERT_TRUE(suite_.ok());
        // Before the suite came: the host's own configuration file, and an
        // entry of another application beside where the suite's goes.
        ASSERT_TRUE(
            testfs::WriteFile(ours_.folder + "\\" + suitefacts::kHostConfig, kHostsOwnConfig));
        ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE,
                                       ours_.regKey() + "\\Applications\\Otra aplicacion", "LOADER",
                                       "C:\\Otra\\otra.dll"));
        // The other profile is set up by another copy of the suite.
        ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, theirs_.entryKey(), "LOADER",
                                       kOtherSuitesModule));
        ASSERT_TRUE(testreg::SetDword(HKEY_LOCAL_MACHINE, theirs_.entryKey(), "LOADCTRLS", 2));
        ASSERT_TRUE(suite_.LockForAdministrators(ours_));
        ASSERT_TRUE(suite_.LockForAdministrators(theirs_));
        folderBefore_ = e2e::FolderSnapshot(ours_.folder);
        appsBefore_ = Applications(ours_);
        theirsBefore_ = Applications(theirs_);
        DeployResult prepared =
            e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare --profile Default");
        ASSERT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);
        ASSERT_NE(folderBefore_, e2e::FolderSnapshot(ours_.folder));
    }

    static std::string Applications(const Profile& profile) {
        return e2e::RegistrySnapshot(HKEY_LOCAL_MACHINE, profile.regKey() + "\\Applications");
    }

    DeployResult Remove() { return Deploy("remove"); }

    Profile ours_;
    Profile theirs_;
    std::string folderBefore_;
    std::string appsBefore_;
    std::string theirsBefore_;
};

TEST_F(DeployRemove, BringsTheFolderAndTheEntriesBackAsTheyWere) {
    DeployResult run = Remove();
    EXPECT_EQ(suitefacts::kDeployDone, run.exitCode) << e2e::Describe(run);
    EXPECT_EQ(2u, run.OutLines().size()) << e2e::Describe(run);
    EXPECT_TRUE(e2e::HasLineFor(run, ours_));
    EXPECT_TRUE(e2e::HasLineFor(run, theirs_));
    EXPECT_EQ("", run.err);
    EXPECT_EQ(folderBefore_, e2e::FolderSnapshot(ours_.folder));
    EXPECT_EQ(appsBefore_, Applications(ours_));
    EXPECT_EQ(theirsBefore_, Applications(theirs_)) << "another copy's entry was touched";
}

TEST_F(DeployRemove, ASecondRunFindsNothingAndSucceeds) {
    DeployResult first = Remove();
    ASSERT_EQ(suitefacts::kDeployDone, first.exitCode) << e2e::Describe(first);
    DeployResult second = Remove();
    EXPECT_EQ(suitefacts::kDeployDone, second.exitCode) << e2e::Describe(second);
    EXPECT_EQ(folderBefore_, e2e::FolderSnapshot(ours_.folder));
    EXPECT_EQ(appsBefore_, Applications(ours_));
}

// What a user changed is not the suite's to delete: kept and named. What
// cut-off copies left beside the files goes; a folder of such a name is
// never the suite's.
TEST_F(DeployRemove, KeepsAndNamesAChangedFileAndClearsCutOffCopies) {
    const std::string changed = ours_.folder + "\\WMSOndrel7.dll";
    ASSERT_TRUE(testfs::WriteFile(changed, "WMSOndrel7.dll patched by hand\n"));
    ASSERT_TRUE(testfs::WriteFile(ours_.folder + "\\ejesOndrel7.dll~", "half a copy"));
    ASSERT_TRUE(testfs::WriteFile(ours_.folder + "\\acad.exe.config~9", "half a copy"));
    ASSERT_TRUE(testfs::MakeDirs(ours_.folder + "\\puntosOndrel7.dll~1"));
    DeployResult run = Remove();
    EXPECT_EQ(suitefacts::kDeployDone, run.exitCode) << e2e::Describe(run);
    EXPECT_NE(std::string::npos, run.out.find("WMSOndrel7.dll")) << e2e::Describe(run);
    EXPECT_TRUE(testfs::Exists(changed));
    EXPECT_FALSE(testfs::Exists(ours_.folder + "\\ejesOndrel7.dll~"));
    EXPECT_FALSE(testfs::Exists(ours_.folder + "\\acad.exe.config~9"));
    EXPECT_TRUE(testfs::Exists(ours_.folder + "\\puntosOndrel7.dll~1"));
    EXPECT_FALSE(testfs::Exists(ours_.folder + "\\ejesOndrel7.dll"));
}

// ZWCAD running holds its files: the deployment system is told to retry,
// and the file stays.
TEST_F(DeployRemove, AFileInUseAsksForARetry) {
    auto held = std::make_unique<testfs::HeldOpen>(ours_.folder + "\\puntosOndrel7.dll");
    ASSERT_TRUE(held->ok());
    DeployResult run = Remove();
    EXPECT_EQ(suitefacts::kDeployFileInUse, run.exitCode) << e2e::Describe(run);
    EXPECT_NE(std::string::npos, run.err.find("retry")) << e2e::Describe(run);
    held.reset();
    EXPECT_TRUE(testfs::Exists(ours_.folder + "\\puntosOndrel7.dll"));
    DeployResult retried = Remove();
    EXPECT_EQ(suitefacts::kDeployDone, retried.exitCode) << e2e::Describe(retried);
    EXPECT_EQ(folderBefore_, e2e::FolderSnapshot(ours_.folder));
}

// Nobody's rights are needed where there is nothing to delete; where there
// is, a standard user is told to ask an administrator.
TEST_F(DeployRemove, AStandardUserIsDeniedTheEntry) {
    // On a real machine the entry an administrator made takes the rights of
    // the machine's keys; here it is owned by the one account the tests
    // run as, whose owner rights a restricted token keeps, so it is given
    // those rights by hand.
    ASSERT_TRUE(
        testreg::SetKeySddl(HKEY_LOCAL_MACHINE, ours_.entryKey(), testreg::kMachineKeySddl));
    DeployResult run = e2e::RunDeploy(suite_, LauncherRun::As::StandardUser, "remove");
    EXPECT_EQ(suitefacts::kDeployAccessDenied, run.exitCode) << e2e::Describe(run);
    EXPECT_TRUE(
        e2e::HoldsText(HKEY_LOCAL_MACHINE, ours_.entryKey(), "LOADER", suite_.menuModule()));
}

// Each profile's line says what became of its entry, which is all an
// administrator reading a log of many machines has to go on.
TEST_F(DeployRemove, EachProfilesLineSaysWhatBecameOfItsEntry) {
    DeployResult run = Remove();
    ASSERT_EQ(suitefacts::kDeployDone, run.exitCode) << e2e::Describe(run);
    DeployResult again = Remove();
    ASSERT_EQ(suitefacts::kDeployDone, again.exitCode) << e2e::Describe(again);
    struct Case {
        const char* label;
        const DeployResult* run;
        const Profile* profile;
        const char* entry;
    };
    const Case cases[] = {
        {"ours, first run", &run, &ours_, "; entry deleted;"},
        {"another copy's, first run", &run, &theirs_,
         "; entry kept (it names another copy of the suite);"},
        {"ours, second run", &again, &ours_, "; entry not there;"},
        {"another copy's, second run", &again, &theirs_,
         "; entry kept (it names another copy of the suite);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string line;
        for (const std::string& candidate : c.run->OutLines()) {
            if (candidate.rfind(c.profile->name + ": removed", 0) == 0) {
                line = candidate;
            }
        }
        EXPECT_NE(std::string::npos, line.find(c.entry)) << e2e::Describe(*c.run);
    }
}

// A launcher preparing the folder holds its lock: the removal waits for it
// rather than take the files from under it.
TEST_F(DeployRemove, WaitsForALauncherThatHoldsTheFoldersLock) {
    testfs::TempDir marks;
    testproc::Started launcher = testproc::Start("\"" + std::string(ONDREL_TEST_BIN_DIR) +
                                                 "\\tests\\prepare_probe.exe\" lockorder \"" +
                                                 ours_.folder + "\" \"" + marks.path() + "\"");
    ASSERT_TRUE(launcher.ok);
    ASSERT_TRUE(testwait::WaitUntil([&] { return testfs::Exists(marks / "held"); }, 20000, 10,
                                    launcher.process));
    DeployResult run;
    std::thread removal([&] { run = Remove(); });
    const std::string started = "removing the suite from \"" + ours_.name + "\"";
    const bool waiting = testwait::WaitUntil(
        [&] {
            std::string log;
            return testfs::ReadFile(suite_.deployLog(), log) &&
                   log.find(started) != std::string::npos;
        },
        20000);
    // Come to the folder, the removal has touched nothing of it yet.
    const bool entryKept = testreg::Get(HKEY_LOCAL_MACHINE, ours_.entryKey(), "LOADER").exists;
    const bool filesKept = testfs::Exists(ours_.folder + "\\ejesOndrel7.dll");
    EXPECT_TRUE(testfs::WriteFile(marks / "let go", ""));
    removal.join();
    DWORD held = 0;
    EXPECT_TRUE(testproc::WaitAndClose(launcher, 30000, &held));
    ASSERT_TRUE(waiting) << "the removal never came to the folder";
    EXPECT_TRUE(entryKept) << "the entry went while a launcher held the folder";
    EXPECT_TRUE(filesKept) << "a file went while a launcher held the folder";
    EXPECT_EQ(10u, held) << "the launcher did not hold the lock";
    EXPECT_EQ(suitefacts::kDeployDone, run.exitCode) << e2e::Describe(run);
    EXPECT_EQ(folderBefore_, e2e::FolderSnapshot(ours_.folder));
}

}  // namespace
