// A standard user's run of a profile that needs registering: the chooser
// hands the repair to a second copy of the launcher, started to be elevated,
// that only prepares the profile its command line names and answers with its
// exit code; the user's own launcher waits for it and starts ZWCAD itself.
// Wine's "runas" elevates nothing, so the second copy has the standard
// user's token here: the copy with full rights is shown by running its
// command line as an administrator, and the user's half by a machine whose
// profile key the standard user may write once the chooser has found it
// locked. A repair flag found at start-up is still resumed by that start.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/scoped.h"
#include "tests/support/case_names.h"
#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/probe.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/e2e/ui_probe.h"
#include "tests/support/wait.h"

namespace {

using e2e::LauncherRun;
using testcase::operator<<;

const std::string kChoice = suitefacts::kChoiceV7;
const std::string kChoiceAfterResume = suitefacts::kChoiceV6;
const std::string kNewProfile = suitefacts::kGeneralV6;
const std::string kNewProfileDefault = suitefacts::kGeneralDefV6;
const std::string kLaunchMarker = suitefacts::kGeneralV7;
// Options the launcher does not know.
const char* const kTail = "--sin-uso \"dos palabras\" 7";
// What the second copy answers.
constexpr DWORD kReady = 0;
constexpr DWORD kNotReady = 1;
constexpr DWORD kRefused = 2;
// Lets the user's own account write the key, beside administrators: a
// machine where the standard user's second copy can do what only an
// administrator's could, and whose keys the user's own launcher still finds
// in administrators' hands (the account of an administrator's filtered
// token is trusted, and Wine gives every token one user). A key everyone
// may write would rightly be refused before the hand-over.
std::string UsersOwnAccountWritesSddl() {
    unique_handle token;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()));
    union {
        TOKEN_USER user;
        BYTE room[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } read = {};
    DWORD size = 0;
    EXPECT_TRUE(GetTokenInformation(token.get(), TokenUser, &read, sizeof(read), &size));
    char* text = nullptr;
    EXPECT_TRUE(ConvertSidToStringSidA(read.user.User.Sid, &text));
    const std::string sid = text != nullptr ? text : "";
    LocalFree(text);
    return "O:BAD:P(A;OICI;KA;;;BA)(A;OICI;KA;;;SY)(A;OICI;KA;;;" + sid + ")";
}
const char* const kUserRights = "administrators not enabled";
// The captions of the windows a first copy showed: its chooser, and no other.
const std::vector<std::string> kChooserOnly = {"Ondrel7"};

// The tail that asks a copy to prepare the profile `name`: the switch and the
// name's bytes in hexadecimal.
std::string RequestFor(const std::string& name) {
    std::string request = "/preparar:";
    for (unsigned char byte : name) {
        char digits[3];
        snprintf(digits, sizeof(digits), "%02X", byte);
        request += digits;
    }
    return request;
}

class RepairHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        profile_ = suite_.AddProfile("Default");
        other_ = suite_.AddProfile("Otro");
        ASSERT_TRUE(suite_.LockForAdministrators(profile_));
        ASSERT_TRUE(suite_.LockForAdministrators(other_));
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

    // The standard user's chooser, the profile at `index` selected, Run
    // clicked with "Reparar" checked; `shell` records what it asks the shell.
    HWND RunWithRepair(LauncherRun& first, int index, std::unique_ptr<e2e::ShellRecord>& shell,
                       e2e::ShellRecord::Elevation elevation,
                       const std::string& writableKey = std::string()) {
        HWND chooser = first.WaitForWindow();
        EXPECT_TRUE(e2e::IsChooser(chooser)) << "the launcher did not open its chooser";
        shell = std::make_unique<e2e::ShellRecord>(chooser, elevation);
        EXPECT_TRUE(shell->ok());
        EXPECT_TRUE(e2e::SelectListItem(chooser, e2e::kCadListId, index));
        EXPECT_EQ(BST_CHECKED, e2e::CheckState(e2e::Child(chooser, e2e::kRepairCheckId)));
        if (!writableKey.empty()) {
            EXPECT_TRUE(
                testreg::SetKeySddl(HKEY_LOCAL_MACHINE, writableKey, UsersOwnAccountWritesSddl()));
        }
        EXPECT_TRUE(e2e::Click(e2e::Child(chooser, e2e::kRunButtonId)));
        return chooser;
    }

    // The second copy's process, opened as soon as it is listed.
    struct Second {
        DWORD pid = 0;
        unique_handle process;
        std::string tail;
    };
    Second WaitForSecond(const LauncherRun& first) {
        Second second;
        second.pid = WaitForOtherInstance(first.pid());
        if (second.pid != 0) {
            second.process.reset(
                OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, second.pid));
            second.tail = e2e::TailOf(CommandLineOnceStarted(second.pid));
        }
        return second;
    }

    // The second copy ends by itself without showing a window; its exit code.
    static DWORD EndsWithoutAWindow(const Second& second) {
        EXPECT_EQ(nullptr, e2e::WaitForTopWindow(second.process.get(), second.pid, 20000))
            << "the second copy showed a window";
        DWORD exitCode = STILL_ACTIVE;
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second.process.get(), 20000))
            << "the second copy did not end";
        EXPECT_TRUE(GetExitCodeProcess(second.process.get(), &exitCode));
        return exitCode;
    }

    // The tail a standard user's hand-over of the profile at `index` gives
    // the second copy; the first copy is then closed in the chooser it shows
    // again, the second copy having failed with the standard user's token.
    std::string HandedOverTail(int index) {
        LauncherRun first(suite_, LauncherRun::As::StandardUser, kTail);
        std::unique_ptr<e2e::ShellRecord> shell;
        (void)RunWithRepair(first, index, shell, e2e::ShellRecord::Elevation::Forwarded);
        Second second = WaitForSecond(first);
        EXPECT_TRUE(second.process) << "no second copy was started";
        if (!second.process) {
            return std::string();
        }
        EXPECT_EQ(kNotReady, EndsWithoutAWindow(second));
        HWND again = e2e::WaitForTopWindow(first.handle(), first.pid(), 20000);
        EXPECT_TRUE(e2e::IsChooser(again));
        EXPECT_TRUE(e2e::PressEscape(again));
        EXPECT_TRUE(first.WaitForExit());
        return second.tail;
    }

    e2e::Suite suite_;
    e2e::Profile profile_;
    e2e::Profile other_;
};

TEST_F(RepairHandOver, AStandardUsersRunHandsTheChosenProfileToASecondCopyAndGoesOnWhenItFails) {
    LauncherRun first(suite_, LauncherRun::As::StandardUser, kTail);
    HWND chooser = first.WaitForWindow();
    ASSERT_TRUE(e2e::IsChooser(chooser)) << "the launcher did not open its chooser";
    // Without rights nothing was registered.
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, other_.regKey() + "\\Applications"));
    e2e::Watch watch(chooser);
    ASSERT_TRUE(watch.ok());
    // Wine's "runas" elevates nothing, so only the launcher's own call shows
    // that it asks for elevation.
    e2e::ShellRecord shell(chooser);
    ASSERT_TRUE(shell.ok());
    ASSERT_TRUE(e2e::SelectListItem(chooser, e2e::kCadListId, 1));
    EXPECT_EQ(BST_CHECKED, e2e::CheckState(e2e::Child(chooser, e2e::kRepairCheckId)));
    // Run now needs elevation, and says so.
    EXPECT_EQ(std::vector<std::string>{"shield 1 1"}, watch.Events());
    ASSERT_TRUE(e2e::Click(e2e::Child(chooser, e2e::kRunButtonId)));

    Second second = WaitForSecond(first);
    ASSERT_TRUE(second.process) << "no second copy was started";
    // The chosen profile, and nothing of the first copy's own tail.
    EXPECT_EQ(RequestFor(other_.name), second.tail);
    // With the standard user's token it cannot register: it says so by its
    // exit code alone.
    EXPECT_EQ(kNotReady, EndsWithoutAWindow(second));

    // The first copy waited, and goes on as after a failed resume: the
    // chooser again, reading the saved choice under the version-6 key,
    // which holds none.
    HWND again = e2e::WaitForTopWindow(first.handle(), first.pid(), 20000);
    ASSERT_TRUE(e2e::IsChooser(again)) << "the first copy did not open the chooser again";
    EXPECT_EQ(-1, e2e::Selection(e2e::Child(again, e2e::kCadListId)));
    std::vector<e2e::ShellCall> calls = shell.Calls();
    ASSERT_EQ(1u, calls.size()) << "the first copy asked the shell for something else too";
    EXPECT_EQ("runas", calls[0].verb);
    EXPECT_EQ(0, lstrcmpiA(suite_.launcher().c_str(), calls[0].file.c_str()))
        << "it restarted " << calls[0].file << ", not itself";
    EXPECT_EQ(RequestFor(other_.name), calls[0].parameters);

    // What the chooser saved; the flag consumed by the first copy, which
    // marked the new profile as a resume does.
    EXPECT_TRUE(e2e::HoldsText(HKEY_CURRENT_USER, kChoice, "CAD", other_.name));
    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kChoice, "Reparar", 0));
    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kNewProfile, "NuevoPerfil_", 1));
    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kNewProfileDefault, "NuevoPerfil_", 1));

    ASSERT_TRUE(e2e::PressEscape(again));
    ASSERT_TRUE(first.WaitForExit());
    EXPECT_TRUE(profile_.WaitForStarts(0, 0).empty());
    EXPECT_TRUE(other_.WaitForStarts(0, 0).empty());
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, other_.regKey() + "\\Applications"));
    EXPECT_TRUE(e2e::ProcessesOf(suite_.launcher()).empty());
}

TEST_F(RepairHandOver, TheSecondCopyWithFullRightsPreparesOnlyTheProfileItIsHanded) {
    const std::string tail = HandedOverTail(1);
    ASSERT_EQ(RequestFor(other_.name), tail);
    // Its own account's settings name the other profile, with a repair
    // pending: they are not what it prepares, and it leaves them alone.
    ASSERT_TRUE(testreg::SetString(HKEY_CURRENT_USER, kChoice, "CAD", profile_.name));
    ASSERT_TRUE(testreg::SetDword(HKEY_CURRENT_USER, kChoice, "Reparar", 1));
    const std::string settingsBefore =
        e2e::RegistrySnapshot(HKEY_CURRENT_USER, suitefacts::kSettingsTop);

    LauncherRun elevated(suite_, LauncherRun::As::Administrator, tail);
    ASSERT_TRUE(e2e::EndedWithoutAWindow(elevated));
    EXPECT_EQ(kReady, elevated.exitCode());

    EXPECT_TRUE(e2e::HoldsText(HKEY_LOCAL_MACHINE, other_.entryKey(), "LOADER", suite_.menuModule(),
                               0, true));
    EXPECT_TRUE(e2e::HoldsRuntimeFiles(other_));
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, profile_.regKey() + "\\Applications"))
        << "it registered the profile its settings name";
    EXPECT_TRUE(profile_.WaitForStarts(0, 0).empty());
    EXPECT_TRUE(other_.WaitForStarts(0, 0).empty()) << "the elevated copy started ZWCAD";
    EXPECT_EQ(settingsBefore, e2e::RegistrySnapshot(HKEY_CURRENT_USER, suitefacts::kSettingsTop));
}

TEST_F(RepairHandOver, WhenTheSecondCopyMadeItReadyTheFirstStartsZwcadOnceWithTheUsersToken) {
    LauncherRun first(suite_, LauncherRun::As::StandardUser, kTail);
    std::unique_ptr<e2e::ShellRecord> shell;
    (void)RunWithRepair(first, 0, shell, e2e::ShellRecord::Elevation::Forwarded, profile_.regKey());
    Second second = WaitForSecond(first);
    ASSERT_TRUE(second.process) << "no second copy was started";
    EXPECT_EQ(RequestFor(profile_.name), second.tail);
    EXPECT_EQ(kReady, EndsWithoutAWindow(second));
    EXPECT_TRUE(e2e::HoldsText(HKEY_LOCAL_MACHINE, profile_.entryKey(), "LOADER",
                               suite_.menuModule(), 0, true));

    // The first copy ends by itself, without a window after the chooser.
    ASSERT_TRUE(first.WaitForExit());
    EXPECT_EQ(kChooserOnly, first.windowsSeen());
    EXPECT_EQ(0u, first.exitCode());
    auto starts = profile_.WaitForStarts(1);
    ASSERT_EQ(1u, starts.size());
    EXPECT_TRUE(e2e::StartedByShellOpen(starts[0], profile_, suite_.workDir()));
    EXPECT_EQ(std::vector<std::string>{kUserRights}, profile_.StartRights());
    EXPECT_TRUE(other_.WaitForStarts(0, 0).empty());
    // The runas call, and no other: ZWCAD went through Launch's "open".
    ASSERT_EQ(1u, shell->Calls().size());
    EXPECT_EQ("runas", shell->Calls()[0].verb);

    // The user's settings as a resumed repair leaves them.
    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kChoice, "Reparar", 0));
    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kNewProfile, "NuevoPerfil_", 1));
    EXPECT_TRUE(e2e::HoldsText(HKEY_CURRENT_USER, kChoiceAfterResume, "CAD", profile_.name));
    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kLaunchMarker, "LanzadorOndrel6", 1));
}

TEST_F(RepairHandOver, ADeclinedPromptStartsNothingAndLeavesTheRepairForTheNextStart) {
    LauncherRun first(suite_, LauncherRun::As::StandardUser, kTail);
    std::unique_ptr<e2e::ShellRecord> shell;
    (void)RunWithRepair(first, 1, shell, e2e::ShellRecord::Elevation::Declined);
    ASSERT_TRUE(first.WaitForExit()) << "the first copy did not end";
    EXPECT_EQ(kChooserOnly, first.windowsSeen());
    std::vector<e2e::ShellCall> calls = shell->Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("runas", calls[0].verb);
    EXPECT_TRUE(e2e::ProcessesOf(suite_.launcher()).empty()) << "a second copy was started";
    EXPECT_TRUE(profile_.WaitForStarts(0, 0).empty());
    EXPECT_TRUE(other_.WaitForStarts(0, 0).empty());
    EXPECT_TRUE(e2e::HoldsText(HKEY_CURRENT_USER, kChoice, "CAD", other_.name));
    EXPECT_TRUE(e2e::HoldsDword(HKEY_CURRENT_USER, kChoice, "Reparar", 1));
    EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, kNewProfile));
}

// A request the launcher does not make, run with full rights: refused with
// its exit code, without a window, and nothing prepared or started.
struct RefusedCase {
    const char* label;
    std::string tail;
};

class RefusedRequest : public RepairHandOver, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRequest, EndsWithoutAWindowAndPreparesNothing) {
    LauncherRun elevated(suite_, LauncherRun::As::Administrator, GetParam().tail);
    ASSERT_TRUE(e2e::EndedWithoutAWindow(elevated));
    EXPECT_EQ(kRefused, elevated.exitCode());
    for (const e2e::Profile* profile : {&profile_, &other_}) {
        EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, profile->regKey() + "\\Applications"))
            << profile->name;
        EXPECT_TRUE(profile->WaitForStarts(0, 0).empty()) << profile->name;
    }
    EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, kChoice));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedRequest,
    ::testing::Values(RefusedCase{"NameOfNoProfile", RequestFor("ZWCAD 2018 [Gone]")},
                      RefusedCase{"NameCutShort", RequestFor("ZWCAD 2018 [Otro]").substr(0, 25)},
                      RefusedCase{"NotHexadecimal", "/preparar:ZWCAD"},
                      RefusedCase{"NoName", "/preparar:"},
                      RefusedCase{"QuotedName", "/preparar:\"ZWCAD 2018 [Otro]\""},
                      RefusedCase{"MoreAfterTheRequest",
                                  RequestFor("ZWCAD 2018 [Otro]") + " " + kTail},
                      RefusedCase{"LongerThanAnyName", "/preparar:" + std::string(400, '4')}),
    testcase::ByLabel());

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
