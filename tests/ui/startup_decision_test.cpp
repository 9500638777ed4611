// The start-up decision in this process: with profiles found by the real
// discovery, the real settings and the real preparation, it resumes a
// pending repair, launches the only profile, or opens the chooser, in that
// order of precedence. A chooser that opens is looked at and closed by a
// thread timer that runs inside its modal loop.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/ondrel_app.h"
#include "framework/wnd.h"
#include "hosts/discovery.h"
#include "settings/config_roots.h"
#include "tests/support/case_names.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/roots_guard.h"
#include "tests/support/suite_facts.h"
#include "tests/support/wait.h"
#include "tests/ui/ui_support.h"
#include "test_paths.h"

namespace {

using testcase::operator<<;

const std::string kRelease = suitefacts::kReleaseKey;
const std::string kChoiceV7 = suitefacts::kChoiceV7;
const std::string kChoiceV6 = suitefacts::kChoiceV6;
const std::string kNewProfile = suitefacts::kGeneralV6;

std::string NameOf(const std::string& key) {
    return "ZWCAD 2018 [" + key + "]";
}

// What the chooser looked like while it ran, seen from inside its loop.
struct ChooserSeen {
    bool shown = false;
    bool mainWindowIsChooser = false;
    std::vector<std::string> items;
    int selection = -2;
    std::string root;  // g_configRoot while the chooser ran
};

// The choosers a decision opened, in order, as each looked when it came up.
std::vector<ChooserSeen> g_seen;
std::vector<HWND> g_choosers;
// What is done in the chooser of each position once it is looked at; a
// chooser without one is closed as Escape would close it.
std::vector<std::function<void(HWND)>> g_actions;

std::vector<std::string> Items(HWND list) {
    std::vector<std::string> items;
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[256] = "";
        if (SendMessageA(list, LB_GETTEXTLEN, i, 0) < static_cast<LRESULT>(sizeof(text))) {
            SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        }
        items.push_back(text);
    }
    return items;
}

BOOL CALLBACK FindChooser(HWND window, LPARAM found) {
    char caption[64] = "";
    GetWindowTextA(window, caption, sizeof(caption));
    if (IsWindowVisible(window) && std::string(caption) == "Ondrel7") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// Looks at each chooser once it is there, then acts in it or closes it as
// Escape would.
void CALLBACK CloseChooser(HWND, UINT, UINT_PTR, DWORD) {
    HWND chooser = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindChooser, reinterpret_cast<LPARAM>(&chooser));
    if (chooser == nullptr ||
        std::find(g_choosers.begin(), g_choosers.end(), chooser) != g_choosers.end()) {
        return;
    }
    g_choosers.push_back(chooser);
    ChooserSeen seen;
    seen.shown = true;
    // The launcher's application object only lends the decision its members;
    // the test program's own is the one the framework talks to.
    CWnd* mainWindow = uitest::LauncherApp().m_pMainWnd;
    seen.mainWindowIsChooser = mainWindow != nullptr && mainWindow->GetSafeHwnd() == chooser;
    HWND list = GetDlgItem(chooser, 1000);
    seen.items = Items(list);
    seen.selection = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
    seen.root = g_configRoot;
    g_seen.push_back(seen);
    const size_t position = g_seen.size() - 1;
    if (position < g_actions.size() && g_actions[position]) {
        g_actions[position](chooser);
    } else {
        PostMessageA(chooser, WM_COMMAND, IDCANCEL, 0);
    }
}

struct TestProfile {
    const char* key;
    bool ready;  // false: its machine-wide key refuses the registration
};

// What the decision starts from: the profiles discovery finds, the saved
// name and the repair flag as the chooser left them.
struct Situation {
    std::vector<TestProfile> profiles;
    const char* saved;  // saved name, as stored; nullptr for none
    bool repair;
};

// A decision that launches a profile without opening the chooser.
struct LaunchCase {
    const char* label;
    Situation situation;
    const char* launched;  // key of the profile launched
    bool resumed;          // a profile of the saved name was found for the repair
    const char* savedIn;   // the key the launch saves the choice under
};

// A decision that opens the chooser and launches nothing.
struct ChooserCase {
    const char* label;
    Situation situation;
    bool resumed;      // a profile of the saved name was found for the repair
    int selection;     // the chooser's selection
    const char* root;  // the settings root the chooser runs under, and leaves
};

class StartupDecision : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        g_choosers.clear();
        g_actions.clear();
    }
    void TearDown() override { g_actions.clear(); }

    std::string FolderOf(const std::string& key) { return dir_ / key; }

    size_t StartsOf(const std::string& key) {
        std::string log;
        if (!testfs::ReadFile(FolderOf(key) + "\\started.log", log)) {
            return 0;
        }
        size_t lines = 0;
        for (char c : log) {
            lines += c == '\n';
        }
        return lines;
    }

    // Starts of every profile of `profiles` together.
    size_t AllStarts(const std::vector<TestProfile>& profiles) {
        size_t starts = 0;
        for (const TestProfile& profile : profiles) {
            starts += StartsOf(profile.key);
        }
        return starts;
    }

    void AddProfile(const TestProfile& profile) {
        std::string stub = std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\stub_zwcad.exe";
        std::string key = kRelease + "\\" + profile.key;
        ASSERT_TRUE(testfs::Copy(stub, FolderOf(profile.key) + "\\ZWCAD.exe"));
        ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, key, "Location", FolderOf(profile.key)));
        if (!profile.ready) {
            ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, key, testreg::kReadOnlySddl));
        }
    }

    // Lays out `situation`, runs the decision over what discovery finds, as
    // start-up leaves things for it, and checks what holds on every path.
    void Decide(const Situation& situation, bool resumed) {
        for (const TestProfile& profile : situation.profiles) {
            ASSERT_NO_FATAL_FAILURE(AddProfile(profile));
        }
        if (situation.saved != nullptr) {
            ASSERT_TRUE(testreg::SetString(HKEY_CURRENT_USER, kChoiceV7, "CAD", situation.saved));
        }
        ASSERT_TRUE(
            testreg::SetDword(HKEY_CURRENT_USER, kChoiceV7, "Reparar", situation.repair ? 1 : 0));

        g_configRoot = kRootV7;
        g_configDefRoot = kRootV7;
        Vector<cad_t> installations;
        ASSERT_EQ(static_cast<int32_t>(situation.profiles.size()),
                  EnumerateCadInstallations(installations, 2018));
        UINT_PTR timer = SetTimer(nullptr, 0, 10, CloseChooser);
        ASSERT_NE(0u, timer);
        app_->RunStartupDecision(installations);
        KillTimer(nullptr, timer);

        // The flag is consumed on every path.
        EXPECT_EQ(0u, testreg::Get(HKEY_CURRENT_USER, kChoiceV7, "Reparar").Dword());
        EXPECT_EQ(resumed, testreg::Get(HKEY_CURRENT_USER, kNewProfile, "NuevoPerfil_").exists);
        EXPECT_EQ(nullptr, app_->m_pMainWnd);
    }

    testreg::ScopedTree release_{HKEY_LOCAL_MACHINE, kRelease};
    testreg::ScopedTree settings_{HKEY_CURRENT_USER, suitefacts::kSettingsTop};
    testfs::TempDir dir_;
    COndrel6EXEApp* app_ = &uitest::LauncherApp();
    testroots::RootsGuard roots_;
};

class LaunchDecision : public StartupDecision, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchDecision, LaunchesTheProfileWithoutTheChooser) {
    const LaunchCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Decide(c.situation, c.resumed));

    EXPECT_TRUE(g_seen.empty()) << "the chooser opened";
    (void)testwait::WaitUntil([&] { return StartsOf(c.launched) > 0; }, 5000, 20);
    EXPECT_EQ(1u, StartsOf(c.launched)) << c.launched;
    EXPECT_EQ(1u, AllStarts(c.situation.profiles)) << "another profile was started too";
    // The choice goes where the roots pointed when it was launched.
    EXPECT_EQ(NameOf(c.launched), testreg::Get(HKEY_CURRENT_USER, c.savedIn, "CAD").Text());
    EXPECT_STREQ(kRootV7Config, g_configRoot);
    EXPECT_STREQ(kRootV7ConfigDef, g_configDefRoot);
}

class ChooserDecision : public StartupDecision,
                        public ::testing::WithParamInterface<ChooserCase> {};

TEST_P(ChooserDecision, OpensTheChooserOverEveryProfileAndLaunchesNothing) {
    const ChooserCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Decide(c.situation, c.resumed));

    ASSERT_EQ(1u, g_seen.size()) << "the chooser did not open once";
    EXPECT_TRUE(g_seen[0].mainWindowIsChooser);
    std::vector<std::string> names;
    for (const TestProfile& profile : c.situation.profiles) {
        names.push_back(NameOf(profile.key));
    }
    EXPECT_EQ(names, g_seen[0].items);
    EXPECT_EQ(c.selection, g_seen[0].selection);
    // After a resume, even a failed one, the settings stay on version 6.
    EXPECT_EQ(c.root, g_seen[0].root);
    EXPECT_STREQ(c.root, g_configRoot);
    EXPECT_EQ(0u, AllStarts(c.situation.profiles));
}

// Discovery never yields two records of one name, but the resume does not
// stop at the first record of the saved name that fails.
TEST_F(StartupDecision, RepairGoesOnPastASavedProfileThatCannotBeMadeReady) {
    ASSERT_NO_FATAL_FAILURE(AddProfile({"A", false}));
    ASSERT_NO_FATAL_FAILURE(AddProfile({"B", true}));
    ASSERT_TRUE(testreg::SetString(HKEY_CURRENT_USER, kChoiceV7, "CAD", NameOf("A")));
    ASSERT_TRUE(testreg::SetDword(HKEY_CURRENT_USER, kChoiceV7, "Reparar", 1));
    g_configRoot = kRootV7;
    g_configDefRoot = kRootV7;
    Vector<cad_t> installations;
    ASSERT_EQ(2, EnumerateCadInstallations(installations, 2018));
    ASSERT_STREQ(NameOf("A").c_str(), installations[0].name);
    memcpy(installations[1].name, installations[0].name, sizeof(installations[1].name));

    UINT_PTR timer = SetTimer(nullptr, 0, 10, CloseChooser);
    app_->RunStartupDecision(installations);
    KillTimer(nullptr, timer);

    EXPECT_TRUE(g_seen.empty());
    (void)testwait::WaitUntil([&] { return StartsOf("B") > 0; }, 5000, 20);
    EXPECT_EQ(1u, StartsOf("B"));
    EXPECT_EQ(0u, StartsOf("A"));
}

const TestProfile kA{"A", true};
const TestProfile kB{"B", true};
const TestProfile kUnreadyA{"A", false};
const TestProfile kUnreadyB{"B", false};
const char* const kV6 = suitefacts::kSettingsV6;
const char* const kV7 = suitefacts::kSettingsV7;

// The user's half of a repair handed to an elevated copy. The chooser runs
// the profile that is not ready and closes; the decision waits for the copy,
// here a copy of this program that runs no test and so ends with 0, the
// answer of a copy that made the profile ready. It then checks the profile
// at its own level and starts it itself, or, when it is still not ready,
// goes on as after a failed resume: the chooser again, on version 6.
struct HandBackCase {
    const char* label;
    bool writableWhenRun;  // the profile's key lets this process write once Run is pressed
    bool launched;
};

class HandBack : public StartupDecision, public ::testing::WithParamInterface<HandBackCase> {};

TEST_P(HandBack, StartsTheProfileAtTheUsersLevelOnlyWhenItIsReadyThere) {
    const HandBackCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(AddProfile({"A", true}));
    ASSERT_NO_FATAL_FAILURE(AddProfile({"B", false}));
    g_configRoot = kRootV7;
    g_configDefRoot = kRootV7;
    Vector<cad_t> installations;
    ASSERT_EQ(2, EnumerateCadInstallations(installations, 2018));
    uitest::CopiesRunNoTest copies;
    g_actions.push_back([&](HWND chooser) {
        HWND list = GetDlgItem(chooser, 1000);
        SendMessageA(list, LB_SETCURSEL, 1, 0);
        SendMessageA(chooser, WM_COMMAND, MAKEWPARAM(1000, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        if (c.writableWhenRun) {
            EXPECT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, kRelease + "\\B",
                                            testreg::kMachineKeySddl));
        }
        SendMessageA(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(chooser, IDOK)));
    });

    UINT_PTR timer = SetTimer(nullptr, 0, 10, CloseChooser);
    ASSERT_NE(0u, timer);
    app_->RunStartupDecision(installations);
    KillTimer(nullptr, timer);

    ASSERT_EQ(c.launched ? 1u : 2u, g_seen.size()) << "choosers shown";
    if (!c.launched) {
        // As after a failed resume: the settings on version 6, where no
        // choice is saved.
        EXPECT_EQ(kV6, g_seen[1].root);
        EXPECT_EQ(-1, g_seen[1].selection);
        EXPECT_TRUE(g_seen[1].mainWindowIsChooser);
    }
    (void)testwait::WaitUntil([&] { return StartsOf("B") > 0; }, c.launched ? 5000 : 0, 20);
    EXPECT_EQ(c.launched ? 1u : 0u, StartsOf("B"));
    EXPECT_EQ(0u, StartsOf("A"));
    // The prompt was answered: no later start repairs this again.
    EXPECT_EQ(0u, testreg::Get(HKEY_CURRENT_USER, kChoiceV7, "Reparar").Dword());
    EXPECT_EQ(1u, testreg::Get(HKEY_CURRENT_USER, kNewProfile, "NuevoPerfil_").Dword());
    if (c.launched) {
        EXPECT_EQ(NameOf("B"), testreg::Get(HKEY_CURRENT_USER, kChoiceV6, "CAD").Text());
        EXPECT_STREQ(kRootV7Config, g_configRoot);
    } else {
        EXPECT_STREQ(kV6, g_configRoot);
    }
    EXPECT_EQ(nullptr, app_->m_pMainWnd);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandBack,
    ::testing::Values(HandBackCase{"ReadyAfterTheCopyIsStartedHere", true, true},
                      HandBackCase{"StillNotReadyGoesOnAsAFailedResume", false, false}),
    testcase::ByLabel());

INSTANTIATE_TEST_SUITE_P(Cases, LaunchDecision,
                         ::testing::Values(LaunchCase{"RepairResumesTheSavedProfile",
                                                      {{kA, kB}, "ZWCAD 2018 [B]", true},
                                                      "B",
                                                      true,
                                                      suitefacts::kChoiceV6},
                                           LaunchCase{"RepairFindsTheSavedNameWhateverItsCase",
                                                      {{kA, kB}, "zwcad 2018 [b]", true},
                                                      "B",
                                                      true,
                                                      suitefacts::kChoiceV6},
                                           LaunchCase{"RepairWithoutANameLaunchesTheOnlyProfile",
                                                      {{kA}, "", true},
                                                      "A",
                                                      false,
                                                      suitefacts::kChoiceV7},
                                           LaunchCase{"TheOnlyReadyProfileIsLaunched",
                                                      {{kA}, nullptr, false},
                                                      "A",
                                                      false,
                                                      suitefacts::kChoiceV7}),
                         testcase::ByLabel());

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooserDecision,
    ::testing::Values(
        ChooserCase{"RepairOfAGoneProfileOpensTheChooser",
                    {{kA, kB}, "ZWCAD 2018 [Gone]", true},
                    false,
                    -1,
                    kV7},
        // The chooser then reads the saved name under version 6, where none is.
        ChooserCase{"FailedRepairOpensTheChooserOnVersion6",
                    {{kA, kUnreadyB}, "ZWCAD 2018 [B]", true},
                    true,
                    -1,
                    kV6},
        ChooserCase{"FailedRepairOfTheOnlyProfileOpensTheChooser",
                    {{kUnreadyA}, "ZWCAD 2018 [A]", true},
                    true,
                    -1,
                    kV6},
        ChooserCase{
            "TheOnlyProfileNotReadyOpensTheChooser", {{kUnreadyA}, nullptr, false}, false, -1, kV7},
        ChooserCase{
            "TwoReadyProfilesOpenTheChooser", {{kA, kB}, "ZWCAD 2018 [A]", false}, false, 0, kV7},
        // Without the flag the saved name is only a preselection.
        ChooserCase{"SavedNameWithoutTheFlagIsNoRepair",
                    {{kA, kUnreadyB}, "ZWCAD 2018 [B]", false},
                    false,
                    1,
                    kV7}),
    testcase::ByLabel());

}  // namespace
