// A standard user's first start with a profile that needs registering: the
// chooser hands the repair over to a new instance of the launcher, and an
// instance with full rights completes it without showing anything.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/scoped.h"
#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/probe.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/e2e/ui_probe.h"
#include "tests/support/wait.h"

namespace {

using e2e::LauncherRun;

const std::string kChoice = suitefacts::kChoiceV7;
const std::string kChoiceAfterResume = suitefacts::kChoiceV6;
const std::string kNewProfile = suitefacts::kGeneralV6;
const std::string kNewProfileDefault = suitefacts::kGeneralDefV6;
const std::string kLaunchMarker = suitefacts::kGeneralV7;
// Options the launcher does not know, passed on as they are.
const char* const kTail = "--sin-uso \"dos palabras\" 7";

class RepairHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        profile_ = suite_.AddProfile("Default");
        ASSERT_TRUE(suite_.LockForAdministrators(profile_));
        ASSERT_TRUE(suite_.ok());
    }

    // The one launcher process other than `than`, once it is there.
    DWORD WaitForOtherInstance(DWORD than) {
        DWORD other = 0;
        (void)testwait::WaitUntil(
            [&] {
                for (DWORD pid : e2e::ProcessesOf(suite_.launcher())) {
                    other = other == 0 && pid != than ? pid : other;
                }
                return other != 0;
            },
            20000, 20);
        return other;
    }

    // A process is listed before it has set up its own command line, which
    // reads empty until then: read once it is there, or the process ended.
    static std::string CommandLineOnceStarted(DWORD pid) {
        unique_handle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
        std::string commandLine;
        (void)testwait::WaitUntil(
            [&] {
                commandLine = e2e::CommandLineOf(pid);
                return !commandLine.empty();
            },
            20000, 10, process.get());
        return commandLine;
    }

    e2e::Suite suite_;
    e2e::Profile profile_;
};

TEST_F(RepairHandOver, StandardUserRunHandsTheRepairToANewInstanceWithTheSameTail) {
    LauncherRun first(suite_, LauncherRun::As::StandardUser, kTail);
    HWND chooser = first.WaitForWindow();
    ASSERT_TRUE(e2e::IsChooser(chooser)) << "the launcher did not open its chooser";
    HWND list = e2e::Child(chooser, e2e::kCadListId);
    HWND repair = e2e::Child(chooser, e2e::kRepairCheckId);
    EXPECT_EQ(std::vector<std::string>{profile_.name}, e2e::ListItems(list));
    EXPECT_EQ(-1, e2e::Selection(list)) << "nothing is saved yet, so nothing is selected";
    // Without rights nothing was registered.
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, profile_.regKey() + "\\Applications"));

    e2e::Watch watch(chooser);
    ASSERT_TRUE(watch.ok());
    // Wine's "runas" elevates nothing, so only the launcher's own call shows
    // that it asks for elevation. It makes the call when Run is clicked, below.
    e2e::ShellRecord shell(chooser);
    ASSERT_TRUE(shell.ok());
    ASSERT_TRUE(e2e::SelectListItem(chooser, e2e::kCadListId, 0));
    EXPECT_EQ(BST_CHECKED, e2e::CheckState(repair));
    EXPECT_TRUE(e2e::Enabled(repair));
    // Run now needs elevation, and says so.
    EXPECT_EQ(std::vector<std::string>{"shield 1 1"}, watch.Events());

    ASSERT_TRUE(e2e::Click(e2e::Child(chooser, e2e::kRunButtonId)));
    DWORD second = WaitForOtherInstance(first.pid());
    ASSERT_NE(0u, second) << "no second instance was started";
    EXPECT_EQ(kTail, e2e::TailOf(CommandLineOnceStarted(second)));
    ASSERT_TRUE(first.WaitForExit()) << "the first instance did not end";
    std::vector<e2e::ShellCall> calls = shell.Calls();
    ASSERT_EQ(1u, calls.size()) << "the first instance asked the shell for something else too";
    EXPECT_EQ("runas", calls[0].verb);
    EXPECT_EQ(0, lstrcmpiA(suite_.launcher().c_str(), calls[0].file.c_str()))
        << "it restarted " << calls[0].file << ", not itself";
    EXPECT_EQ(kTail, calls[0].parameters);
    EXPECT_TRUE(profile_.Starts().empty());

    // The second instance has the same token (no elevation here): it takes
    // the flag, marks the new profile under the version-6 keys, cannot
    // register either and asks again.
    unique_handle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, second));
    ASSERT_TRUE(process);
    HWND again = e2e::WaitForTopWindow(process.get(), second, 20000);
    ASSERT_TRUE(e2e::IsChooser(again)) << "the second instance did not open the chooser";
    // It reads the saved choice where the resume left the settings: under
    // the version-6 key, which holds none.
    EXPECT_EQ(-1, e2e::Selection(e2e::Child(again, e2e::kCadListId)));

    // What the first instance saved, and the second consumed.
    EXPECT_TRUE(e2e::HoldsText(HKEY_CURRENT_USER, kChoice, "CAD", profile_.name));
    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kChoice, "Reparar", 0));
    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kNewProfile, "NuevoPerfil_", 1));
    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kNewProfileDefault, "NuevoPerfil_", 1));

    ASSERT_TRUE(e2e::PressEscape(again));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.get(), 20000));
    // Anything started would have recorded itself by now.
    EXPECT_TRUE(profile_.WaitForStarts(0, 0).empty());
    EXPECT_TRUE(e2e::ProcessesOf(suite_.launcher()).empty());
}

TEST_F(RepairHandOver, FullRightsWithTheFlagSetCompleteTheRepairWithoutAWindow) {
    // As the standard user's chooser leaves it.
    ASSERT_TRUE(testreg::SetString(HKEY_CURRENT_USER, kChoice, "CAD", profile_.name));
    ASSERT_TRUE(testreg::SetDword(HKEY_CURRENT_USER, kChoice, "Reparar", 1));

    LauncherRun elevated(suite_, LauncherRun::As::Administrator, kTail);
    ASSERT_TRUE(e2e::EndedWithoutAWindow(elevated));

    auto starts = profile_.WaitForStarts(1);
    ASSERT_EQ(1u, starts.size());
    EXPECT_TRUE(e2e::StartedByShellOpen(starts[0], profile_, suite_.workDir()));
    EXPECT_TRUE(e2e::HoldsText(HKEY_LOCAL_MACHINE, profile_.entryKey(), "LOADER",
                               suite_.menuModule(), 0, true));
    EXPECT_TRUE(e2e::HoldsRuntimeFiles(profile_));

    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kChoice, "Reparar", 0));
    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kNewProfile, "NuevoPerfil_", 1));
    // The launch saved the choice while the settings pointed at version 6.
    EXPECT_TRUE(e2e::HoldsText(HKEY_CURRENT_USER, kChoiceAfterResume, "CAD", profile_.name));
    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kLaunchMarker, "LanzadorOndrel6", 1));
}

}  // namespace
