// Two or more profiles: the launcher always asks, through its chooser, and
// the user (or the countdown) decides what is started.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/probe.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/e2e/ui_probe.h"

namespace {

using testcase::operator<<;

using e2e::LauncherRun;

const std::string kChoice = suitefacts::kChoiceV7;
const std::string kLaunchMarker = suitefacts::kGeneralV7;
const char* const kAutoRunLabel = "Ejecutar automaticamente";

std::string CountdownLabel(int seconds) {
    return "Ejecutar automaticamente en " + std::to_string(seconds) + " segundos";
}

class TwoProfiles : public ::testing::Test {
protected:
    void SetUp() override {
        alpha_ = suite_.AddProfile("Alpha");
        beta_ = suite_.AddProfile("Beta");
        ASSERT_TRUE(suite_.LockForAdministrators(alpha_));
        ASSERT_TRUE(suite_.LockForAdministrators(beta_));
        ASSERT_TRUE(suite_.ok());
    }

    // Starts the launcher and waits for its chooser.
    HWND OpenChooser(LauncherRun& run) {
        EXPECT_TRUE(run.started());
        HWND window = run.WaitForWindow();
        EXPECT_TRUE(e2e::IsChooser(window))
            << "not the chooser: \"" << (window ? e2e::Text(window) : std::string()) << "\"";
        return e2e::IsChooser(window) ? window : nullptr;
    }

    e2e::Suite suite_;
    e2e::Profile alpha_;
    e2e::Profile beta_;
};

// Who starts the launcher and what it remembers decide how the chooser
// opens; with two profiles it opens every time, and Escape starts nothing.
struct OpeningCase {
    const char* label;
    LauncherRun::As as;
    const char* savedKey;  // profile saved as last chosen, or none
    int selected;          // list index the chooser selects, -1 for none
    LRESULT repair;        // check state of "Reparar"
    bool repairEnabled;
};

class ChooserOpening : public TwoProfiles, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(ChooserOpening, ListsBothProfilesAndEscapeStartsNothing) {
    const OpeningCase& c = GetParam();
    std::string saved;
    if (c.savedKey != nullptr) {
        saved = "ZWCAD 2018 [" + std::string(c.savedKey) + "]";
        ASSERT_TRUE(testreg::SetString(HKEY_CURRENT_USER, kChoice, "CAD", saved));
    }
    LauncherRun run(suite_, c.as);
    HWND chooser = OpenChooser(run);
    ASSERT_NE(nullptr, chooser);

    HWND list = e2e::Child(chooser, e2e::kCadListId);
    EXPECT_EQ((std::vector<std::string>{alpha_.name, beta_.name}), e2e::ListItems(list));
    EXPECT_EQ(c.selected, e2e::Selection(list));
    HWND repair = e2e::Child(chooser, e2e::kRepairCheckId);
    EXPECT_EQ(c.repair, e2e::CheckState(repair));
    EXPECT_EQ(c.repairEnabled, e2e::Enabled(repair));
    // No countdown: nothing ready was saved.
    HWND autoRun = e2e::Child(chooser, e2e::kAutoRunCheckId);
    EXPECT_EQ(BST_UNCHECKED, e2e::CheckState(autoRun));
    EXPECT_EQ(kAutoRunLabel, e2e::Text(autoRun));

    // The chooser waits for the user.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(run.handle(), 500));
    ASSERT_TRUE(e2e::PressEscape(chooser));
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(1u, run.windowsSeen().size());

    // Anything started would have recorded itself by now.
    EXPECT_TRUE(alpha_.WaitForStarts(0, 0).empty());
    EXPECT_TRUE(beta_.Starts().empty());
    // The choice stays as it was, and nothing was launched.
    EXPECT_TRUE(e2e::HoldsText(HKEY_CURRENT_USER, kChoice, "CAD", saved));
    EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, kLaunchMarker));
}

INSTANTIATE_TEST_SUITE_P(Starts, ChooserOpening,
                         ::testing::Values(
                             // Both ready, nothing remembered: nothing selected, the template's
                             // "Reparar" (enabled, unchecked).
                             OpeningCase{"AdministratorFirstRun", LauncherRun::As::Administrator,
                                         nullptr, -1, BST_UNCHECKED, true},
                             // Neither can be made ready; the remembered one is selected and
                             // offered for repair, and no countdown runs for it.
                             OpeningCase{"StandardUserRemembersBeta", LauncherRun::As::StandardUser,
                                         "Beta", 1, BST_CHECKED, true},
                             // A remembered profile that is gone: nothing selected, no countdown.
                             OpeningCase{"AdministratorRemembersGoneProfile",
                                         LauncherRun::As::Administrator, "Gamma", -1, BST_UNCHECKED,
                                         true}),
                         testcase::ByLabel());

TEST_F(TwoProfiles, CountdownRunsTheRememberedReadyProfileAfterTheFourthTick) {
    ASSERT_TRUE(testreg::SetString(HKEY_CURRENT_USER, kChoice, "CAD", beta_.name));
    LauncherRun run(suite_, LauncherRun::As::Administrator);
    HWND chooser = OpenChooser(run);
    ASSERT_NE(nullptr, chooser);
    EXPECT_EQ(1, e2e::Selection(e2e::Child(chooser, e2e::kCadListId)));
    EXPECT_FALSE(e2e::Enabled(e2e::Child(chooser, e2e::kRepairCheckId)));
    EXPECT_EQ(BST_CHECKED, e2e::CheckState(e2e::Child(chooser, e2e::kAutoRunCheckId)));

    // From inside the chooser: every label it gives the auto-run box, and
    // the command that runs the selection. The first tick comes a second
    // after the chooser shows, long after this watch is in place.
    e2e::Watch watch(chooser);
    ASSERT_TRUE(watch.ok());
    ASSERT_TRUE(run.WaitForExit()) << "the countdown did not end the chooser";

    std::vector<std::string> countdown;
    for (const std::string& event : watch.Events()) {
        if (event.rfind("text 1002 ", 0) == 0 || event.rfind("command ", 0) == 0) {
            countdown.push_back(event);
        }
    }
    // Run is posted on the fourth tick, while the label shows 0, and once.
    EXPECT_EQ(
        (std::vector<std::string>{
            "text 1002 " + CountdownLabel(3), "text 1002 " + CountdownLabel(2),
            "text 1002 " + CountdownLabel(1), "text 1002 " + CountdownLabel(0), "command 1 0"}),
        countdown);

    auto starts = beta_.WaitForStarts(1);
    ASSERT_EQ(1u, starts.size());
    EXPECT_TRUE(e2e::StartedByShellOpen(starts[0], beta_, suite_.workDir()));
    EXPECT_TRUE(alpha_.Starts().empty());
    EXPECT_TRUE(e2e::HoldsText(HKEY_CURRENT_USER, kChoice, "CAD", beta_.name));
    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kLaunchMarker, "LanzadorOndrel6", 1));
}

TEST_F(TwoProfiles, ProgramGoneByRunTimeSavesTheChoiceStartsNothingAndShowsNothing) {
    LauncherRun run(suite_, LauncherRun::As::Administrator);
    HWND chooser = OpenChooser(run);
    ASSERT_NE(nullptr, chooser);
    // ZWCAD.exe goes after the scan found it, before the user runs it.
    ASSERT_TRUE(DeleteFileA(alpha_.exePath.c_str()));
    ASSERT_TRUE(e2e::SelectListItem(chooser, e2e::kCadListId, 0));
    ASSERT_TRUE(e2e::Click(e2e::Child(chooser, e2e::kRunButtonId)));

    ASSERT_TRUE(run.WaitForExit())
        << "the launcher did not end; it shows: " << run.windowsSeen().back();
    EXPECT_EQ(std::vector<std::string>{"Ondrel7"}, run.windowsSeen());
    EXPECT_EQ(0u, run.exitCode());
    EXPECT_TRUE(alpha_.WaitForStarts(1, 1000).empty());
    EXPECT_TRUE(beta_.Starts().empty());
    EXPECT_TRUE(e2e::HoldsText(HKEY_CURRENT_USER, kChoice, "CAD", alpha_.name));
    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kLaunchMarker, "LanzadorOndrel6", 1));
}

}  // namespace
