// The launcher and a suite, or a ZWCAD folder, that others may change: a
// standard user's repair is not handed to an elevated copy, and a launcher
// with an administrator's rights writes nothing from it; both say so in a
// box. A standard user's start on a ready machine stays silent. Under Wine
// `chmod o+w` gives Everyone write rights in a file's DACL.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/probe.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/e2e/ui_probe.h"
#include "tests/support/files.h"
#include "tests/support/platform.h"
#include "tests/support/wait.h"

namespace {

using testcase::operator<<;

using e2e::LauncherRun;

const char* const kBoxStart = "Otros usuarios, no solo los administradores, pueden modificar:";
const char* const kBoxMend = "Un administrador debe instalar Ondrel v7 en Archivos de programa";

// The text of the launcher's box about what others may change, when `window`
// is that box; "" otherwise.
std::string OthersMayChangeText(HWND window) {
    for (HWND child : e2e::Children(window)) {
        const std::string text = e2e::Text(child);
        if (e2e::ClassName(child) == "Static" && text.find(kBoxStart) != std::string::npos) {
            return text;
        }
    }
    return std::string();
}

// The box, once the launcher `run` shows it.
HWND WaitForBox(const LauncherRun& run) {
    HWND box = nullptr;
    (void)testwait::WaitUntil(
        [&] {
            for (HWND window : e2e::TopWindows(run.pid())) {
                box = OthersMayChangeText(window).empty() ? box : window;
            }
            return box != nullptr || WaitForSingleObject(run.handle(), 0) == WAIT_OBJECT_0;
        },
        20000, 10, run.handle());
    return box;
}

class LauncherTrust : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testplatform::RunningOnWine()) {
            GTEST_SKIP() << "lets others change a file through its Unix mode bits, under Wine";
        }
        profile_ = suite_.AddProfile("Default");
        ASSERT_TRUE(suite_.LockForAdministrators(profile_));
        ASSERT_TRUE(suite_.ok());
    }

    e2e::Suite suite_;
    e2e::Profile profile_;
};

TEST_F(LauncherTrust, AStandardUsersRepairIsNotHandedToAnElevatedCopy) {
    testfs::OthersMayWrite writable(suite_.bin());
    ASSERT_TRUE(writable.ok());
    LauncherRun run(suite_, LauncherRun::As::StandardUser);
    HWND chooser = run.WaitForWindow();
    ASSERT_TRUE(e2e::IsChooser(chooser)) << "the launcher did not open its chooser";
    e2e::ShellRecord shell(chooser);
    ASSERT_TRUE(shell.ok());
    ASSERT_TRUE(e2e::SelectListItem(chooser, e2e::kCadListId, 0));
    ASSERT_EQ(BST_CHECKED, e2e::CheckState(e2e::Child(chooser, e2e::kRepairCheckId)));
    ASSERT_TRUE(e2e::Click(e2e::Child(chooser, e2e::kRunButtonId)));

    HWND box = WaitForBox(run);
    ASSERT_NE(nullptr, box) << "no box said why the repair was not started";
    const std::string text = OthersMayChangeText(box);
    EXPECT_NE(std::string::npos, text.find(suite_.bin())) << text;
    EXPECT_NE(std::string::npos, text.find(kBoxMend)) << text;
    EXPECT_EQ(1u, e2e::ProcessesOf(suite_.launcher()).size());
    ASSERT_TRUE(e2e::PressEscape(box));
    ASSERT_TRUE(run.WaitForExit());

    EXPECT_TRUE(shell.Calls().empty()) << "it asked the shell for " << shell.Calls()[0].verb;
    EXPECT_FALSE(e2e::HoldsDword(HKEY_CURRENT_USER, suitefacts::kChoiceV7, "Reparar", 1));
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, profile_.regKey() + "\\Applications"));
    EXPECT_TRUE(profile_.WaitForStarts(0, 0).empty());
    EXPECT_TRUE(e2e::ProcessesOf(suite_.launcher()).empty());
}

// What an administrator's start meets, and whether a repair was pending.
// Folders above what the start uses (the suite's own folder, the folder
// holding ZWCAD's) refuse it as much as the folders themselves, for the
// first preparation and for the chooser's after it.
struct ElevatedCase {
    const char* label;
    const char* part;  // of the suite, "<zwcad>" for the profile's ZWCAD folder, "<above>" for
                       // the folder above it
    bool repairPending;
};

const ElevatedCase kElevatedCases[] = {
    {"SuiteBin", "bin", false},
    {"SuiteDotnet", "dotnet", false},
    {"RuntimeFile", "dotnet\\puntosOndrel7.dll", false},
    {"ZwcadFolder", "<zwcad>", false},
    {"SuiteBinWithRepairPending", "bin", true},
    {"ZwcadFolderWithRepairPending", "<zwcad>", true},
    {"SuiteFolder", "", false},
    {"SuiteFolderWithRepairPending", "", true},
    {"AboveZwcadFolderWithRepairPending", "<above>", true},
    {"ZwcadExeWithRepairPending", "<zwcad>\\ZWCAD.exe", true},
};

class ElevatedLauncherTrust : public LauncherTrust,
                              public ::testing::WithParamInterface<ElevatedCase> {};

TEST_P(ElevatedLauncherTrust, WritesNothingShowsTheBoxAndGoesOnToTheChooser) {
    const ElevatedCase& c = GetParam();
    std::string part = c.part;
    const size_t zwcad = part.find("<zwcad>");
    if (zwcad != std::string::npos) {
        part.replace(zwcad, 7, profile_.folder);
    } else if (part == "<above>") {
        part = profile_.folder.substr(0, profile_.folder.find_last_of('\\'));
    } else {
        part = part.empty() ? suite_.root() : suite_.root() + "\\" + part;
    }
    testfs::OthersMayWrite writable(part);
    ASSERT_TRUE(writable.ok());
    if (c.repairPending) {
        ASSERT_TRUE(
            testreg::SetString(HKEY_CURRENT_USER, suitefacts::kChoiceV7, "CAD", profile_.name));
        ASSERT_TRUE(testreg::SetDword(HKEY_CURRENT_USER, suitefacts::kChoiceV7, "Reparar", 1));
    }
    const std::string cad = e2e::FolderSnapshot(profile_.folder);
    const std::string registry = e2e::RegistrySnapshot(HKEY_LOCAL_MACHINE, suitefacts::kReleaseKey);

    LauncherRun run(suite_, LauncherRun::As::Administrator);
    HWND box = WaitForBox(run);
    ASSERT_NE(nullptr, box) << "no box said why nothing was prepared";
    EXPECT_NE(std::string::npos, OthersMayChangeText(box).find(part)) << OthersMayChangeText(box);
    EXPECT_EQ(cad, e2e::FolderSnapshot(profile_.folder));
    EXPECT_EQ(registry, e2e::RegistrySnapshot(HKEY_LOCAL_MACHINE, suitefacts::kReleaseKey));
    ASSERT_TRUE(e2e::PressEscape(box));

    // As after a preparation that failed: the chooser, which names the box
    // no second time.
    HWND chooser = nullptr;
    ASSERT_TRUE(testwait::WaitUntil(
        [&] {
            for (HWND window : e2e::TopWindows(run.pid())) {
                chooser = e2e::IsChooser(window) ? window : chooser;
            }
            return chooser != nullptr;
        },
        20000));
    for (HWND window : e2e::TopWindows(run.pid())) {
        EXPECT_EQ("", OthersMayChangeText(window));
    }
    ASSERT_TRUE(e2e::PressEscape(chooser));
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(cad, e2e::FolderSnapshot(profile_.folder));
    EXPECT_EQ(registry, e2e::RegistrySnapshot(HKEY_LOCAL_MACHINE, suitefacts::kReleaseKey));
    EXPECT_TRUE(profile_.WaitForStarts(0, 0).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ElevatedLauncherTrust, ::testing::ValuesIn(kElevatedCases),
                         testcase::ByLabel());

// Nothing to write, nothing checked: the start is as silent as ever.
TEST_F(LauncherTrust, AStandardUsersStartOnAReadyMachineStaysSilent) {
    e2e::DeployResult prepared = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare");
    ASSERT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);
    testfs::OthersMayWrite writable(suite_.bin());
    ASSERT_TRUE(writable.ok());
    LauncherRun run(suite_, LauncherRun::As::StandardUser);
    EXPECT_TRUE(e2e::StartedSilently(run, profile_, suite_.workDir()));
}

}  // namespace
