// A machine an administrator set up, and a standard user whose launcher
// names the suite's folder in other letters than the machine's entry does:
// one folder, two spellings. Windows keeps a path as typed, so a shortcut
// spelled "C:\PROGRAM FILES\..." gives the launcher that spelling. The
// entry is the same module, so the start is silent and the entry stays in
// the administrator's spelling; it used to offer the repair instead, and
// every repair rewrote the entry in the spelling of whoever made it.
//
// Wine hands a program its path in the letters the folders have on disk,
// except for a folder named "Program Files", which keeps the letters it
// was typed in. So the other spelling comes about in two real ways here:
// the suite's folder renamed to other letters after the set-up, and a
// start through a path typed in capitals below "Program Files".
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/wide_names.h"
#include "test_paths.h"

namespace {

using e2e::LauncherRun;

class OtherSpelling : public ::testing::Test {
protected:
    void SetUp() override {
        profile_ = suite_.AddProfile("Default");
        ASSERT_TRUE(suite_.LockForAdministrators(profile_));
        ASSERT_TRUE(suite_.ok());
    }

    // An administrator's start from `launcher` sets the machine up.
    void SetUpMachineFrom(const std::string& launcher) {
        LauncherRun administrator(suite_, LauncherRun::As::Administrator,
                                  testwide::Widen(launcher));
        ASSERT_TRUE(administrator.WaitForExit());
        ASSERT_EQ(1u, profile_.WaitForStarts(1).size()) << "the administrator's start";
        ASSERT_TRUE(e2e::HoldsRuntimeFiles(profile_));
        loader_ = testreg::Get(HKEY_LOCAL_MACHINE, profile_.entryKey(), "LOADER");
        ASSERT_TRUE(loader_.exists);
    }

    // The folder the launcher of process `pid` named itself from, as its
    // log gives it.
    static std::string FolderNamedBy(DWORD pid) {
        const std::string prefix = "folder: ";
        for (const std::string& text : testlog::TextsOf(pid)) {
            if (text.compare(0, prefix.size(), prefix) == 0) {
                return text.substr(prefix.size());
            }
        }
        return std::string();
    }

    // A standard user's start from `launcher` is silent, starts ZWCAD once
    // and leaves the administrator's entry as it was.
    void ExpectASilentStartFrom(const std::string& launcher) {
        LauncherRun user(suite_, LauncherRun::As::StandardUser, testwide::Widen(launcher));
        ASSERT_TRUE(e2e::EndedWithoutAWindow(user));

        // Only the other spelling shows the fault.
        const std::string entry = loader_.Text();
        const std::string entryFolder = entry.substr(0, entry.rfind('\\'));
        const std::string folder = FolderNamedBy(user.pid());
        ASSERT_EQ(0, _stricmp(entryFolder.c_str(), folder.c_str()))
            << "the launcher ran from " << folder << ", not from " << entryFolder;
        ASSERT_NE(entryFolder, folder) << "the launcher named its folder as the entry does";

        EXPECT_EQ(0u, user.exitCode());
        auto starts = profile_.WaitForStarts(2);
        ASSERT_EQ(2u, starts.size()) << "one start of the administrator's, one of the user's";
        EXPECT_TRUE(e2e::StartedByShellOpen(starts[1], profile_, suite_.workDir()));
        testreg::Value after = testreg::Get(HKEY_LOCAL_MACHINE, profile_.entryKey(), "LOADER");
        EXPECT_EQ(loader_.type, after.type);
        EXPECT_EQ(loader_.data, after.data) << "the entry now reads " << after.Text();
        EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, suitefacts::kChoiceV7, "Reparar", 0))
            << "a repair was handed over";
        EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, profile_.entryKey()));
    }

    e2e::Suite suite_;
    e2e::Profile profile_;
    testreg::Value loader_;
};

TEST_F(OtherSpelling, TheSuitesFolderRenamedToCapitalsAfterTheSetUp) {
    SetUpMachineFrom(suite_.launcher());
    // By way of another name: Wine takes a rename to the same name in other
    // letters for no rename at all.
    const std::string aside = suite_.root() + "\\bin.aside";
    ASSERT_TRUE(MoveFileA(suite_.bin().c_str(), aside.c_str()));
    ASSERT_TRUE(MoveFileA(aside.c_str(), (suite_.root() + "\\BIN").c_str()));
    ExpectASilentStartFrom(suite_.launcher());
}

TEST_F(OtherSpelling, AStartThroughAPathTypedInCapitals) {
    // The suite's launcher side and dotnet\ once more, below "Program Files".
    const std::string suite = suite_.root() + "\\Program Files\\Ondrel";
    const std::string exe = ONDREL_LAUNCHER_EXE_NAME;
    ASSERT_TRUE(testfs::Copy(suite_.launcher(), suite + "\\bin\\" + exe));
    ASSERT_TRUE(testfs::Copy(suite_.menuModule(), suite + "\\bin\\Menu7.dll"));
    for (const std::string file : suitefacts::kRuntimeFiles) {
        ASSERT_TRUE(testfs::Copy(suite_.root() + "\\dotnet\\" + file, suite + "\\dotnet\\" + file));
    }
    ASSERT_TRUE(testfs::Copy(suite_.root() + "\\dotnet\\" + suitefacts::kHostConfig,
                             suite + "\\dotnet\\" + suitefacts::kHostConfig));

    SetUpMachineFrom(suite + "\\bin\\" + exe);
    ExpectASilentStartFrom(suite_.root() + "\\PROGRAM FILES\\ONDREL\\BIN\\" + exe);
}

}  // namespace
