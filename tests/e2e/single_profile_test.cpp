// One profile that can be made ready: the launcher starts its ZWCAD.exe
// without showing anything, and leaves the layout of a first run behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/case_names.h"
#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/suite.h"

namespace {

using testcase::operator<<;

using e2e::LauncherRun;

const std::string kChoice = suitefacts::kChoiceV7;
const std::string kLaunchMarker = suitefacts::kGeneralV7;
const std::string kLaunchMarkerDefault =
    std::string(suitefacts::kSettingsV7) + "\\ConfigDef\\General";

// Ready with the rights to register the add-on machine-wide, or ready
// because the user's own copy of the profile lists it already.
struct ReadyCase {
    const char* label;
    LauncherRun::As as;
    bool listedForUser;
};

class SingleReadyProfile : public ::testing::TestWithParam<ReadyCase> {
protected:
    void SetUp() override {
        profile_ = suite_.AddProfile("Default");
        // Only administrators may write it, as on a real machine.
        ASSERT_TRUE(suite_.LockForAdministrators(profile_));
        if (GetParam().listedForUser) {
            ASSERT_TRUE(suite_.RegisterForUser(profile_));
        }
        ASSERT_TRUE(suite_.ok());
    }

    e2e::Suite suite_;
    e2e::Profile profile_;
};

TEST_P(SingleReadyProfile, StartsItsCadOnceWithoutAnyWindow) {
    LauncherRun run(suite_, GetParam().as);
    ASSERT_TRUE(e2e::StartedSilently(run, profile_, suite_.workDir()));
    EXPECT_TRUE(e2e::HoldsRuntimeFiles(profile_));
}

TEST_P(SingleReadyProfile, LeavesTheSettingsOfAFirstRun) {
    LauncherRun run(suite_, GetParam().as);
    ASSERT_TRUE(run.WaitForExit());
    ASSERT_EQ(1u, profile_.WaitForStarts(1).size());

    EXPECT_TRUE(e2e::HoldsText(HKEY_CURRENT_USER, kChoice, "CAD", profile_.name));
    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kChoice, "Reparar", 0));
    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kLaunchMarker, "LanzadorOndrel6", 1));
    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kLaunchMarkerDefault, "LanzadorOndrel6", 0));
    // Nothing of a resumed repair.
    EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, suitefacts::kSettingsV6));
}

TEST_P(SingleReadyProfile, RegistersTheMenuModuleMachineWideOnlyWhenTheUserLacksIt) {
    LauncherRun run(suite_, GetParam().as);
    ASSERT_TRUE(run.WaitForExit());
    ASSERT_EQ(1u, profile_.WaitForStarts(1).size());

    if (GetParam().listedForUser) {
        EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, profile_.regKey() + "\\Applications"));
    } else {
        EXPECT_TRUE(e2e::HoldsText(HKEY_LOCAL_MACHINE, profile_.entryKey(), "LOADER",
                                   suite_.menuModule(), 0, true));
        EXPECT_TRUE(e2e::HoldsDword(HKEY_LOCAL_MACHINE, profile_.entryKey(), "LOADCTRLS", 2));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rights, SingleReadyProfile,
    ::testing::Values(ReadyCase{"AdministratorRegistersIt", LauncherRun::As::Administrator, false},
                      ReadyCase{"StandardUserFindsItListed", LauncherRun::As::StandardUser, true}),
    testcase::ByLabel());

}  // namespace
