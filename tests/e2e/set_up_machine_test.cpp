// A machine that an administrator's start has set up: the add-on's entry
// is in the machine's profile and the runtime files are in the CAD folder.
// A standard user's start then has nothing to write and starts ZWCAD
// without a window, though the user's own copy of the profile never lists
// the add-on.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/e2e/ui_probe.h"

namespace {

using e2e::LauncherRun;

const std::string kChoice = suitefacts::kChoiceV7;

class SetUpMachine : public ::testing::Test {
protected:
    void SetUp() override {
        profile_ = suite_.AddProfile("Default");
        ASSERT_TRUE(suite_.LockForAdministrators(profile_));
        ASSERT_TRUE(suite_.ok());
        LauncherRun administrator(suite_, LauncherRun::As::Administrator);
        ASSERT_TRUE(administrator.WaitForExit());
        ASSERT_EQ(1u, profile_.WaitForStarts(1).size()) << "the administrator's start";
        ASSERT_TRUE(e2e::HoldsRuntimeFiles(profile_));
        loader_ = testreg::Get(HKEY_LOCAL_MACHINE, profile_.entryKey(), "LOADER");
        ASSERT_TRUE(loader_.exists);
    }

    e2e::Suite suite_;
    e2e::Profile profile_;
    testreg::Value loader_;
};

TEST_F(SetUpMachine, AStandardUsersStartIsSilent) {
    LauncherRun user(suite_, LauncherRun::As::StandardUser);
    ASSERT_TRUE(e2e::EndedWithoutAWindow(user));
    EXPECT_EQ(0u, user.exitCode());

    auto starts = profile_.WaitForStarts(2);
    ASSERT_EQ(2u, starts.size()) << "one start of the administrator's, one of the user's";
    EXPECT_TRUE(e2e::StartedByShellOpen(starts[1], profile_, suite_.workDir()));
    EXPECT_TRUE(e2e::HoldsRuntimeFiles(profile_));
    // Nothing was handed over for a repair, and the entry is as it was.
    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kChoice, "Reparar", 0));
    EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, suitefacts::kSettingsV6));
    EXPECT_EQ(loader_.data, testreg::Get(HKEY_LOCAL_MACHINE, profile_.entryKey(), "LOADER").data);
    EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, profile_.entryKey()))
        << "the user's copy of the profile is never written";
}

// The suite was moved since: the entry names the old folder, and only an
// administrator can put it right, so the chooser offers the repair.
TEST_F(SetUpMachine, AnEntryNamingAnotherFolderStillNeedsTheRepair) {
    ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, profile_.entryKey(), "LOADER",
                                   "C:\\Ondrel antiguo\\bin\\Menu7.dll"));
    LauncherRun user(suite_, LauncherRun::As::StandardUser);
    HWND chooser = user.WaitForWindow();
    ASSERT_TRUE(e2e::IsChooser(chooser)) << "the launcher did not open its chooser";
    ASSERT_TRUE(e2e::SelectListItem(chooser, e2e::kCadListId, 0));
    EXPECT_EQ(BST_CHECKED, e2e::CheckState(e2e::Child(chooser, e2e::kRepairCheckId)));
    ASSERT_TRUE(e2e::PressEscape(chooser));
    ASSERT_TRUE(user.WaitForExit());
    EXPECT_EQ(1u, profile_.WaitForStarts(1).size()) << "only the administrator's start";
    EXPECT_TRUE(e2e::HoldsText(HKEY_LOCAL_MACHINE, profile_.entryKey(), "LOADER",
                               "C:\\Ondrel antiguo\\bin\\Menu7.dll"));
}

}  // namespace
