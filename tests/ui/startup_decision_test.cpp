// The start-up decision in this process: with profiles found by the real
// discovery, the real settings and the real preparation, it resumes a
// pending repair, launches the only profile, or opens the chooser, in that
// order of precedence. A chooser that opens is looked at and closed by a
// thread timer that runs inside its modal loop.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/ondrel_app.h"
#include "framework/wnd.h"
#include "hosts/discovery.h"
#include "settings/config_roots.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/suite_facts.h"
#include "test_paths.h"

namespace {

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

ChooserSeen g_seen;

// The application object whose decision is tested. It is constructed before
// the test program's own application object, which registers afterwards and
// so stays the one the framework talks to: this one only lends the decision
// its members.
#if defined(__GNUC__)
#define ONDREL_CONSTRUCTED_EARLY __attribute__((init_priority(1000)))
#else
#define ONDREL_CONSTRUCTED_EARLY
#endif
COndrel6EXEApp g_decisionApp ONDREL_CONSTRUCTED_EARLY;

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

// Looks at the chooser once it is there, then closes it as Escape would.
void CALLBACK CloseChooser(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND chooser = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindChooser, reinterpret_cast<LPARAM>(&chooser));
    if (chooser == nullptr || g_seen.shown) {
        return;
    }
    KillTimer(nullptr, timer);
    g_seen.shown = true;
    g_seen.mainWindowIsChooser = g_decisionApp.m_pMainWnd != nullptr &&
                                 g_decisionApp.m_pMainWnd->GetSafeHwnd() == chooser;
    HWND list = GetDlgItem(chooser, 1000);
    g_seen.items = Items(list);
    g_seen.selection = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
    g_seen.root = g_configRoot;
    PostMessageA(chooser, WM_COMMAND, IDCANCEL, 0);
}

struct TestProfile {
    const char* key;
    bool ready;  // false: its machine-wide key refuses the registration
};

struct DecisionCase {
    const char* label;
    std::vector<TestProfile> profiles;
    const char* saved;     // saved name, as stored; nullptr for none
    bool repair;           // the repair flag as the chooser left it
    const char* launched;  // key of the profile launched; nullptr: the chooser
    bool resumed;          // a profile of the saved name was found for the repair
    int selection;         // the chooser's selection, when it opens
};

void PrintTo(const DecisionCase& c, std::ostream* os) {
    *os << c.label;
}

class StartupDecision : public ::testing::TestWithParam<DecisionCase> {
protected:
    void SetUp() override {
        savedRoot_ = g_configRoot;
        savedDefRoot_ = g_configDefRoot;
        g_seen = ChooserSeen();
    }

    void TearDown() override {
        g_configRoot = savedRoot_;
        g_configDefRoot = savedDefRoot_;
    }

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

    void AddProfile(const TestProfile& profile) {
        std::string stub = std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\stub_zwcad.exe";
        std::string key = kRelease + "\\" + profile.key;
        ASSERT_TRUE(testfs::Copy(stub, FolderOf(profile.key) + "\\ZWCAD.exe"));
        ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, key, "Location", FolderOf(profile.key)));
        if (!profile.ready) {
            ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, key, testreg::kReadOnlySddl));
        }
    }

    testreg::ScopedTree release_{HKEY_LOCAL_MACHINE, kRelease};
    testreg::ScopedTree settings_{HKEY_CURRENT_USER, suitefacts::kSettingsTop};
    testfs::TempDir dir_;
    COndrel6EXEApp* app_ = &g_decisionApp;
    const char* savedRoot_ = nullptr;
    const char* savedDefRoot_ = nullptr;
};

TEST_P(StartupDecision, FollowsThePrecedenceOfRepairSingleProfileAndChooser) {
    const DecisionCase& c = GetParam();
    for (const TestProfile& profile : c.profiles) {
        ASSERT_NO_FATAL_FAILURE(AddProfile(profile));
    }
    if (c.saved != nullptr) {
        ASSERT_TRUE(testreg::SetString(HKEY_CURRENT_USER, kChoiceV7, "CAD", c.saved));
    }
    ASSERT_TRUE(testreg::SetDword(HKEY_CURRENT_USER, kChoiceV7, "Reparar", c.repair ? 1 : 0));

    // As start-up leaves things for the decision.
    g_configRoot = kRootV7;
    g_configDefRoot = kRootV7;
    Vector<cad_t> installations;
    ASSERT_EQ(static_cast<int32_t>(c.profiles.size()),
              EnumerateCadInstallations(installations, 2018));
    UINT_PTR timer = SetTimer(nullptr, 0, 10, CloseChooser);
    ASSERT_NE(0u, timer);
    app_->RunStartupDecision(installations);
    KillTimer(nullptr, timer);

    // The flag is consumed on every path.
    EXPECT_EQ(0u, testreg::Get(HKEY_CURRENT_USER, kChoiceV7, "Reparar").Dword());
    EXPECT_EQ(c.resumed, testreg::Get(HKEY_CURRENT_USER, kNewProfile, "NuevoPerfil_").exists);
    EXPECT_EQ(nullptr, app_->m_pMainWnd);

    if (c.launched != nullptr) {
        EXPECT_FALSE(g_seen.shown) << "the chooser opened";
        for (const TestProfile& profile : c.profiles) {
            size_t expected = std::string(profile.key) == c.launched ? 1 : 0;
            for (int wait = 0; wait < 250 && StartsOf(profile.key) < expected; ++wait) {
                Sleep(20);
            }
            EXPECT_EQ(expected, StartsOf(profile.key)) << profile.key;
        }
        // The choice goes where the roots pointed when it was launched.
        EXPECT_EQ(NameOf(c.launched),
                  testreg::Get(HKEY_CURRENT_USER, c.resumed ? kChoiceV6 : kChoiceV7, "CAD").Text());
        EXPECT_STREQ(kRootV7Config, g_configRoot);
        EXPECT_STREQ(kRootV7ConfigDef, g_configDefRoot);
        return;
    }
    ASSERT_TRUE(g_seen.shown) << "the chooser did not open";
    EXPECT_TRUE(g_seen.mainWindowIsChooser);
    std::vector<std::string> names;
    for (const TestProfile& profile : c.profiles) {
        names.push_back(NameOf(profile.key));
    }
    EXPECT_EQ(names, g_seen.items);
    EXPECT_EQ(c.selection, g_seen.selection);
    // After a resume, even a failed one, the settings stay on version 6.
    EXPECT_STREQ(c.resumed ? kRootV6 : kRootV7, g_seen.root.c_str());
    EXPECT_STREQ(c.resumed ? kRootV6 : kRootV7, g_configRoot);
    for (const TestProfile& profile : c.profiles) {
        EXPECT_EQ(0u, StartsOf(profile.key)) << profile.key;
    }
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

    EXPECT_FALSE(g_seen.shown);
    for (int wait = 0; wait < 250 && StartsOf("B") == 0; ++wait) {
        Sleep(20);
    }
    EXPECT_EQ(1u, StartsOf("B"));
    EXPECT_EQ(0u, StartsOf("A"));
}

const TestProfile kA{"A", true};
const TestProfile kB{"B", true};
const TestProfile kUnreadyA{"A", false};
const TestProfile kUnreadyB{"B", false};

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupDecision,
    ::testing::Values(
        DecisionCase{"RepairResumesTheSavedProfile", {kA, kB}, "ZWCAD 2018 [B]", true, "B",
                     true, 0},
        DecisionCase{"RepairFindsTheSavedNameWhateverItsCase", {kA, kB}, "zwcad 2018 [b]", true,
                     "B", true, 0},
        DecisionCase{"RepairWithoutANameLaunchesTheOnlyProfile", {kA}, "", true, "A", false, 0},
        DecisionCase{"RepairOfAGoneProfileOpensTheChooser", {kA, kB}, "ZWCAD 2018 [Gone]", true,
                     nullptr, false, -1},
        // The chooser then reads the saved name under version 6, where none is.
        DecisionCase{"FailedRepairOpensTheChooserOnVersion6", {kA, kUnreadyB}, "ZWCAD 2018 [B]",
                     true, nullptr, true, -1},
        DecisionCase{"FailedRepairOfTheOnlyProfileOpensTheChooser", {kUnreadyA},
                     "ZWCAD 2018 [A]", true, nullptr, true, -1},
        DecisionCase{"TheOnlyReadyProfileIsLaunched", {kA}, nullptr, false, "A", false, 0},
        DecisionCase{"TheOnlyProfileNotReadyOpensTheChooser", {kUnreadyA}, nullptr, false,
                     nullptr, false, -1},
        DecisionCase{"TwoReadyProfilesOpenTheChooser", {kA, kB}, "ZWCAD 2018 [A]", false,
                     nullptr, false, 0},
        // Without the flag the saved name is only a preselection.
        DecisionCase{"SavedNameWithoutTheFlagIsNoRepair", {kA, kUnreadyB}, "ZWCAD 2018 [B]",
                     false, nullptr, false, 1}),
    [](const ::testing::TestParamInfo<DecisionCase>& param) {
        return std::string(param.param.label);
    });

}  // namespace
