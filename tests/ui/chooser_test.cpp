// The chooser, run modally in this process over profiles made ready or not
// ready by real registry and file set-up, and driven from inside its loop.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"
#include "tests/ui/ui_support.h"
#include "ui/ondrel_dlg.h"
#include "ui/resource.h"

namespace {

using uitest::ChooserWorld;
using uitest::MessageRecorder;
using uitest::RunModal;

const char* const kAutoRunText = "Ejecutar automaticamente";

std::string CountdownLabel(int n) {
    return "Ejecutar automaticamente en " + std::to_string(n) + " segundos";
}

std::string AutoRunLabel(HWND dialog) {
    return uitest::AnsiTextOf(GetDlgItem(dialog, IDC_AUTORUN_CHECK));
}

constexpr DWORD kStartWaitMs = 20000;

// A table of chooser cases, each run over a world of its own.
template <typename Case>
class ChooserTable : public ::testing::TestWithParam<Case> {
protected:
    ChooserWorld world;
};

// Runs the chooser over `world`'s profiles modally, `script` inside its loop.
INT_PTR RunChooser(ChooserWorld& world, const std::function<void(HWND)>& script) {
    COndrel6EXEDlg dialog(&world.profiles);
    return RunModal(dialog, script);
}

// The same, with the elevation shields the Run button is sent recorded from
// the dialog's creation on.
INT_PTR RunWatchingShields(ChooserWorld& world,
                           const std::function<void(HWND, MessageRecorder&)>& script) {
    MessageRecorder recorder({BCM_SETSHIELD});
    return RunChooser(world, [&](HWND dlg) { script(dlg, recorder); });
}

void ExpectLaunchedOnce(const ChooserWorld& world, const cad_t& record) {
    std::vector<std::string> starts = world.StartsOf(record, kStartWaitMs);
    ASSERT_EQ(1u, starts.size()) << record.name;
    EXPECT_NE(std::string::npos, starts[0].find("ZWCAD.exe")) << starts[0];
    EXPECT_EQ(record.name, world.SavedName());
    EXPECT_TRUE(world.LaunchMarkerExists());
}

// The dialog has ended, and with it any launch: the marker is written before
// the shell is asked, and a stub the shell started is waited for by StartsOf.
void ExpectNothingStarted(ChooserWorld& world) {
    EXPECT_FALSE(world.LaunchMarkerExists());
    for (int i = 0; i < world.profiles.Count(); ++i) {
        cad_t& record = world.profiles[i];
        EXPECT_TRUE(world.StartsOf(record, 0).empty()) << record.name;
    }
}

// The other processes running this test program: instances a restart started.
std::vector<DWORD> OtherInstancesOfThisProgram() {
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof(self));
    std::string path(self, length < sizeof(self) ? length : 0);
    std::vector<DWORD> others;
    for (DWORD pid : testproc::RunningWhere([&](const std::string& image) {
             return lstrcmpiA(image.c_str(), path.c_str()) == 0;
         })) {
        if (pid != GetCurrentProcessId()) {
            others.push_back(pid);
        }
    }
    return others;
}

// ---------------------------------------------------------------------------
// The controls after a selection change.

struct SelectionCase {
    const char* label;
    int selected;  // 0: the ready profile, 1: the one that is not ready
    bool repairCheckedBefore;
    bool countingBefore;
    LPARAM shield;
    bool repairEnabled;
    bool repairChecked;
};

class SelectionState : public ChooserTable<SelectionCase> {};

TEST_P(SelectionState, SetsShieldRepairAndAutoRun) {
    const SelectionCase& c = GetParam();
    world.AddProfile("Listo", true);
    world.AddProfile("Roto", false);
    INT_PTR result = RunWatchingShields(world, [&](HWND dlg, MessageRecorder& recorder) {
        SendMessageA(GetDlgItem(dlg, IDC_REPAIR_CHECK), BM_SETCHECK,
                     c.repairCheckedBefore ? BST_CHECKED : BST_UNCHECKED, 0);
        if (c.countingBefore) {
            uitest::Click(dlg, IDC_AUTORUN_CHECK);
            uitest::Tick(dlg);
            ASSERT_EQ(CountdownLabel(3), AutoRunLabel(dlg));
        }
        recorder.Clear();
        uitest::SelectItem(dlg, c.selected);

        EXPECT_EQ(std::vector<LPARAM>{c.shield}, uitest::ShieldsSent(recorder, dlg));
        EXPECT_EQ(c.repairEnabled, IsWindowEnabled(GetDlgItem(dlg, IDC_REPAIR_CHECK)) != FALSE);
        EXPECT_EQ(c.repairChecked, uitest::IsChecked(dlg, IDC_REPAIR_CHECK));
        EXPECT_FALSE(uitest::IsChecked(dlg, IDC_AUTORUN_CHECK));
        EXPECT_EQ(kAutoRunText, AutoRunLabel(dlg));
        EXPECT_FALSE(uitest::StopTimerIfRunning(dlg)) << "the countdown goes on";
        EXPECT_FALSE(uitest::RunCommandQueued(dlg));
    });
    EXPECT_EQ(uitest::kLeftOpen, result);
    ExpectNothingStarted(world);
}

INSTANTIATE_TEST_SUITE_P(
    Chooser, SelectionState,
    ::testing::Values(SelectionCase{"ready", 0, false, false, FALSE, false, false},
                      SelectionCase{"ready_keeps_an_earlier_check", 0, true, false, FALSE, false,
                                    true},
                      SelectionCase{"not_ready", 1, false, false, TRUE, true, true},
                      SelectionCase{"ready_while_counting", 0, false, true, FALSE, false, false},
                      SelectionCase{"not_ready_while_counting", 1, false, true, TRUE, true, true}),
    testcase::ByLabel());

TEST(Chooser, BeforeAnySelectionTheControlsAreAsTheTemplateMakesThem) {
    ChooserWorld world;
    world.AddProfile("Roto", false);
    RunWatchingShields(world, [&](HWND dlg, MessageRecorder& recorder) {
        EXPECT_EQ(LB_ERR, SendDlgItemMessageA(dlg, IDC_CAD_LIST, LB_GETCURSEL, 0, 0));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_REPAIR_CHECK)));
        EXPECT_FALSE(uitest::IsChecked(dlg, IDC_REPAIR_CHECK));
        EXPECT_FALSE(uitest::IsChecked(dlg, IDC_AUTORUN_CHECK));
        EXPECT_TRUE(uitest::ShieldsSent(recorder, dlg).empty());
        // Clicking the repair box with nothing selected changes no shield.
        uitest::Click(dlg, IDC_REPAIR_CHECK);
        EXPECT_TRUE(uitest::ShieldsSent(recorder, dlg).empty());
    });
}

// ---------------------------------------------------------------------------
// The shield follows the repair box for the selected profile.

struct RepairClickCase {
    const char* label;
    bool ready;
    bool checkedAfterClick;
    LPARAM shield;
};

class RepairClick : public ChooserTable<RepairClickCase> {};

TEST_P(RepairClick, ShieldOnlyForNotReadyAndChecked) {
    const RepairClickCase& c = GetParam();
    world.AddProfile("Perfil", c.ready);
    RunWatchingShields(world, [&](HWND dlg, MessageRecorder& recorder) {
        uitest::SelectItem(dlg, 0);
        // The box toggles itself before it notifies; the ready profile's box
        // is disabled, so its state is set as a stale check would leave it.
        HWND box = GetDlgItem(dlg, IDC_REPAIR_CHECK);
        SendMessageA(box, BM_SETCHECK, c.checkedAfterClick ? BST_UNCHECKED : BST_CHECKED, 0);
        recorder.Clear();
        if (IsWindowEnabled(box)) {
            uitest::Click(dlg, IDC_REPAIR_CHECK);
        } else {
            SendMessageA(box, BM_SETCHECK, c.checkedAfterClick ? BST_CHECKED : BST_UNCHECKED, 0);
            SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_REPAIR_CHECK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(box));
        }
        ASSERT_EQ(c.checkedAfterClick, uitest::IsChecked(dlg, IDC_REPAIR_CHECK));
        EXPECT_EQ(std::vector<LPARAM>{c.shield}, uitest::ShieldsSent(recorder, dlg));
    });
}

INSTANTIATE_TEST_SUITE_P(Chooser, RepairClick,
                         ::testing::Values(RepairClickCase{"not_ready_unchecked", false, false,
                                                           FALSE},
                                           RepairClickCase{"not_ready_checked", false, true, TRUE},
                                           RepairClickCase{"ready_checked", true, true, FALSE},
                                           RepairClickCase{"ready_unchecked", true, false, FALSE}),
                         testcase::ByLabel());

// ---------------------------------------------------------------------------
// The countdown.

// Ticks three times, checking the label and that Run is not yet asked for.
void TickThreeTimes(HWND dlg) {
    for (int shown = 3; shown >= 1; --shown) {
        uitest::Tick(dlg);
        EXPECT_EQ(CountdownLabel(shown), AutoRunLabel(dlg));
        EXPECT_FALSE(uitest::RunCommandQueued(dlg)) << "after showing " << shown;
    }
}

class CountdownStart : public ChooserTable<bool> {};

// Started by the user or by the saved name when the chooser opens, the
// countdown shows 3, 2, 1 and 0 and then runs the selected profile.
TEST_P(CountdownStart, RunsTheSelectionAfterTheFourthTick) {
    const bool fromSavedName = GetParam();
    cad_t& ready = world.AddProfile("Listo", true);
    world.AddProfile("Otro", true);
    if (fromSavedName) {
        world.SetSavedName(ready.name);
    }
    INT_PTR result = RunChooser(world, [&](HWND dlg) {
        if (!fromSavedName) {
            uitest::SelectItem(dlg, 0);
            uitest::Click(dlg, IDC_AUTORUN_CHECK);
        }
        ASSERT_EQ(0, SendDlgItemMessageA(dlg, IDC_CAD_LIST, LB_GETCURSEL, 0, 0));
        ASSERT_TRUE(uitest::IsChecked(dlg, IDC_AUTORUN_CHECK));
        TickThreeTimes(dlg);
        uitest::Tick(dlg);
        EXPECT_EQ(CountdownLabel(0), AutoRunLabel(dlg));
        EXPECT_TRUE(uitest::RunCommandQueued(dlg)) << "Run is posted by the fourth tick";
        EXPECT_TRUE(uitest::IsChecked(dlg, IDC_AUTORUN_CHECK));
        EXPECT_FALSE(uitest::StopTimerIfRunning(dlg)) << "the timer outlives the countdown";
    });
    EXPECT_EQ(IDOK, result);
    ExpectLaunchedOnce(world, ready);
}

INSTANTIATE_TEST_SUITE_P(Chooser, CountdownStart, ::testing::Values(false, true),
                         [](const auto& p) {
                             return std::string(p.param ? "from_saved_name" : "by_checking");
                         });

class CountdownStop : public ChooserTable<bool> {};

TEST_P(CountdownStop, ByUncheckingOrBySelectingStopsAndRestoresTheLabel) {
    const bool bySelection = GetParam();
    world.AddProfile("Listo", true);
    world.AddProfile("Otro", true);
    INT_PTR result = RunChooser(world, [&](HWND dlg) {
        uitest::SelectItem(dlg, 0);
        uitest::Click(dlg, IDC_AUTORUN_CHECK);
        uitest::Tick(dlg);
        uitest::Tick(dlg);
        ASSERT_EQ(CountdownLabel(2), AutoRunLabel(dlg));
        if (bySelection) {
            uitest::SelectItem(dlg, 1);
        } else {
            uitest::Click(dlg, IDC_AUTORUN_CHECK);
        }
        EXPECT_FALSE(uitest::IsChecked(dlg, IDC_AUTORUN_CHECK));
        EXPECT_EQ(kAutoRunText, AutoRunLabel(dlg));
        EXPECT_FALSE(uitest::StopTimerIfRunning(dlg));
        EXPECT_FALSE(uitest::RunCommandQueued(dlg));
    });
    EXPECT_EQ(uitest::kLeftOpen, result);
    ExpectNothingStarted(world);
}

INSTANTIATE_TEST_SUITE_P(Chooser, CountdownStop, ::testing::Values(false, true), [](const auto& p) {
    return std::string(p.param ? "by_selection" : "by_unchecking");
});

TEST(Chooser, CheckingTheAutoRunBoxAgainRestartsTheCountAtThree) {
    ChooserWorld world;
    world.AddProfile("Listo", true);
    INT_PTR result = RunChooser(world, [&](HWND dlg) {
        uitest::SelectItem(dlg, 0);
        uitest::Click(dlg, IDC_AUTORUN_CHECK);
        uitest::Tick(dlg);
        uitest::Tick(dlg);
        ASSERT_EQ(CountdownLabel(2), AutoRunLabel(dlg));
        uitest::Click(dlg, IDC_AUTORUN_CHECK);  // off
        uitest::Click(dlg, IDC_AUTORUN_CHECK);  // on again
        EXPECT_EQ(kAutoRunText, AutoRunLabel(dlg)) << "the label changes with the next tick";
        TickThreeTimes(dlg);
        EXPECT_TRUE(uitest::StopTimerIfRunning(dlg)) << "checking starts the timer";
    });
    EXPECT_EQ(uitest::kLeftOpen, result);
    ExpectNothingStarted(world);
}

TEST(Chooser, ACountdownWithNothingSelectedEndsInARunThatDoesNothing) {
    ChooserWorld world;
    world.AddProfile("Listo", true);
    INT_PTR result = RunChooser(world, [&](HWND dlg) {
        uitest::Click(dlg, IDC_AUTORUN_CHECK);
        TickThreeTimes(dlg);
        uitest::Tick(dlg);
        ASSERT_TRUE(uitest::RunCommandQueued(dlg));
        uitest::Pump(dlg);
        EXPECT_TRUE(uitest::IsChecked(dlg, IDC_AUTORUN_CHECK));
        EXPECT_EQ(CountdownLabel(0), AutoRunLabel(dlg));
        // The countdown is over, so a selection unchecks the box but leaves
        // its label at the last count.
        uitest::SelectItem(dlg, 0);
        EXPECT_FALSE(uitest::IsChecked(dlg, IDC_AUTORUN_CHECK));
        EXPECT_EQ(CountdownLabel(0), AutoRunLabel(dlg));
    });
    EXPECT_EQ(uitest::kLeftOpen, result);
    ExpectNothingStarted(world);
}

// ---------------------------------------------------------------------------
// Running a profile.

enum class Trigger { RunButton, DoubleClick };

struct RunCase {
    const char* label;
    bool ready;
    bool uncheckRepair;      // the user unchecks "Reparar" before running
    bool selectBrokenFirst;  // a not-ready profile was selected before
    Trigger trigger;
};

class RunDirect : public ChooserTable<RunCase> {};

TEST_P(RunDirect, LaunchesTheSelectedProfileAndCloses) {
    const RunCase& c = GetParam();
    world.AddProfile("Roto", false);
    cad_t& target = world.AddProfile("Objetivo", c.ready);
    INT_PTR result = RunWatchingShields(world, [&](HWND dlg, MessageRecorder& recorder) {
        if (c.selectBrokenFirst) {
            uitest::SelectItem(dlg, 0);
        }
        uitest::SelectItem(dlg, 1);
        if (c.uncheckRepair) {
            uitest::Click(dlg, IDC_REPAIR_CHECK);
            ASSERT_FALSE(uitest::IsChecked(dlg, IDC_REPAIR_CHECK));
            ASSERT_EQ(FALSE, uitest::ShieldsSent(recorder, dlg).back());
        }
        if (c.trigger == Trigger::RunButton) {
            uitest::Click(dlg, IDOK);
        } else {
            uitest::DoubleClickItem(dlg, 1);
        }
    });
    EXPECT_EQ(IDOK, result);
    ExpectLaunchedOnce(world, target);
    EXPECT_FALSE(world.RepairFlagExists());
    EXPECT_TRUE(world.StartsOf(world.profiles[0], 0).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Chooser, RunDirect,
    ::testing::Values(RunCase{"ready", true, false, false, Trigger::RunButton},
                      RunCase{"ready_by_double_click", true, false, false, Trigger::DoubleClick},
                      RunCase{"ready_after_a_broken_one", true, false, true, Trigger::RunButton},
                      RunCase{"not_ready_without_repair", false, true, false, Trigger::RunButton},
                      RunCase{"not_ready_without_repair_by_double_click", false, true, false,
                              Trigger::DoubleClick}),
    testcase::ByLabel());

class RunWithoutSelection : public ChooserTable<Trigger> {};

TEST_P(RunWithoutSelection, LeavesTheDialogOpenAndChangesNothing) {
    world.AddProfile("Listo", true);
    world.SetSavedName("");
    INT_PTR result = RunChooser(world, [&](HWND dlg) {
        ASSERT_EQ(LB_ERR, SendDlgItemMessageA(dlg, IDC_CAD_LIST, LB_GETCURSEL, 0, 0));
        if (GetParam() == Trigger::RunButton) {
            uitest::Click(dlg, IDOK);
        } else {
            HWND list = GetDlgItem(dlg, IDC_CAD_LIST);
            SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_CAD_LIST, LBN_DBLCLK),
                         reinterpret_cast<LPARAM>(list));
        }
        uitest::Pump(dlg);
    });
    EXPECT_EQ(uitest::kLeftOpen, result);
    ExpectNothingStarted(world);
    EXPECT_EQ("", world.SavedName());
    EXPECT_FALSE(world.RepairFlagExists());
}

INSTANTIATE_TEST_SUITE_P(Chooser, RunWithoutSelection,
                         ::testing::Values(Trigger::RunButton, Trigger::DoubleClick),
                         [](const auto& p) {
                             return std::string(p.param == Trigger::RunButton ? "run_button"
                                                                              : "double_click");
                         });

// A profile that is not ready, with "Reparar" checked, is handed to a new
// instance of this program started with "runas"; the chooser closes and hands
// the started process to its caller, which waits for it. Here that instance
// is the test program itself, told by its environment to run no test.
TEST(Chooser, RunOnANotReadyProfileHandsItToAnElevatedCopyAndCloses) {
    ChooserWorld world;
    world.AddProfile("Listo", true);
    cad_t& broken = world.AddProfile("Roto", false);
    uitest::CopiesRunNoTest copies;

    COndrel6EXEDlg dialog(&world.profiles);
    INT_PTR result = RunModal(dialog, [&](HWND dlg) {
        uitest::SelectItem(dlg, 1);
        ASSERT_TRUE(uitest::IsChecked(dlg, IDC_REPAIR_CHECK));
        uitest::Click(dlg, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    // Left for a start after a declined prompt; the caller consumes it.
    EXPECT_EQ(broken.name, world.SavedName());
    EXPECT_EQ(1u, world.RepairFlag());

    RepairHandOver handOver;
    ASSERT_TRUE(dialog.TakeRepairHandOver(handOver)) << "no copy was handed the repair";
    EXPECT_EQ(1, handOver.index);
    ASSERT_TRUE(handOver.process) << "no process to wait for";
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(handOver.process.get(), 30000))
        << "the second instance did not end";
    DWORD exitCode = STILL_ACTIVE;
    ASSERT_TRUE(GetExitCodeProcess(handOver.process.get(), &exitCode));
    // 0: a copy of this program that ran no test, so the shell started this
    // program, and the copy was no test program's stray copy.
    EXPECT_EQ(0u, exitCode);
    RepairHandOver again;
    EXPECT_FALSE(dialog.TakeRepairHandOver(again)) << "the hand-over is taken once";
    ExpectNothingStarted(world);
}

// A run that launches, and one left without a run, hand nothing over.
TEST(Chooser, RunOnAReadyProfileHandsNothingOver) {
    ChooserWorld world;
    cad_t& ready = world.AddProfile("Listo", true);
    COndrel6EXEDlg dialog(&world.profiles);
    INT_PTR result = RunModal(dialog, [&](HWND dlg) {
        uitest::SelectItem(dlg, 0);
        uitest::Click(dlg, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    RepairHandOver handOver;
    EXPECT_FALSE(dialog.TakeRepairHandOver(handOver));
    ExpectLaunchedOnce(world, ready);
    EXPECT_TRUE(OtherInstancesOfThisProgram().empty());
}

// ---------------------------------------------------------------------------
// Preselection of the profile chosen last time.

struct PreselectCase {
    const char* label;
    std::vector<std::pair<const char*, bool>> profiles;  // name, ready
    const char* savedName;
    int selected;
    bool countdown;
    std::vector<LPARAM> shields;
};

class Preselection : public ChooserTable<PreselectCase> {};

TEST_P(Preselection, SelectsByPrefixAndCountsDownOnTheEqualName) {
    const PreselectCase& c = GetParam();
    int key = 0;
    for (const auto& profile : c.profiles) {
        world.AddProfile("P" + std::to_string(key++), profile.second, profile.first);
    }
    world.SetSavedName(c.savedName);
    INT_PTR result = RunWatchingShields(world, [&](HWND dlg, MessageRecorder& recorder) {
        EXPECT_EQ(c.selected, SendDlgItemMessageA(dlg, IDC_CAD_LIST, LB_GETCURSEL, 0, 0));
        EXPECT_EQ(c.countdown, uitest::IsChecked(dlg, IDC_AUTORUN_CHECK));
        EXPECT_EQ(c.countdown, uitest::StopTimerIfRunning(dlg));
        EXPECT_EQ(c.shields, uitest::ShieldsSent(recorder, dlg));
        EXPECT_EQ(static_cast<LRESULT>(c.profiles.size()),
                  SendDlgItemMessageA(dlg, IDC_CAD_LIST, LB_GETCOUNT, 0, 0));
    });
    EXPECT_EQ(uitest::kLeftOpen, result);
    ExpectNothingStarted(world);
    EXPECT_EQ(c.savedName, world.SavedName());
}

INSTANTIATE_TEST_SUITE_P(
    Chooser, Preselection,
    ::testing::Values(
        PreselectCase{
            "equal_name_ready", {{"ZW A", false}, {"ZW B", true}}, "ZW B", 1, true, {FALSE}},
        PreselectCase{
            "equal_name_not_ready", {{"ZW A", true}, {"ZW B", false}}, "ZW B", 1, false, {TRUE}},
        PreselectCase{"case_differs", {{"ZW A", false}, {"ZW B", true}}, "zw b", 1, true, {FALSE}},
        // The prefix search starts after item 0, so a longer name further on
        // wins over item 0's equal name; the countdown follows item 0.
        PreselectCase{"prefix_later_wins_over_equal_first",
                      {{"ZW A", true}, {"ZW A copia", false}},
                      "zw a",
                      1,
                      true,
                      {TRUE}},
        PreselectCase{"equal_name_after_a_prefix_match",
                      {{"ZW A", true}, {"ZW A2", false}, {"ZW", true}},
                      "ZW",
                      1,
                      true,
                      {TRUE}},
        PreselectCase{
            "only_a_prefix", {{"ZW A", true}, {"ZW Bis", true}}, "ZW B", 1, false, {FALSE}},
        PreselectCase{"no_match", {{"ZW A", true}, {"ZW B", false}}, "ZW C", LB_ERR, false, {}},
        PreselectCase{"nothing_saved", {{"ZW A", true}}, "", LB_ERR, false, {}}),
    testcase::ByLabel());

// ---------------------------------------------------------------------------
// Caption, icon, system menu, About box.

TEST(Chooser, OpensWithItsCaptionIconAndAboutItem) {
    ChooserWorld world;
    world.AddProfile("Listo", true);
    HICON appIcon = uitest::App().LoadIcon(IDR_MAINFRAME);
    ASSERT_NE(nullptr, appIcon);
    RunChooser(world, [&](HWND dlg) {
        EXPECT_EQ(L"Ondrel7", uitest::TextOf(dlg));
        // The window's own icons, at the sizes of its DPI: dpi_test.cpp.
        EXPECT_NE(0, SendMessageA(dlg, WM_GETICON, ICON_BIG, 0));
        EXPECT_NE(0, SendMessageA(dlg, WM_GETICON, ICON_SMALL, 0));
        EXPECT_EQ(reinterpret_cast<LRESULT>(appIcon), SendMessageA(dlg, WM_QUERYDRAGICON, 0, 0));

        HMENU menu = GetSystemMenu(dlg, FALSE);
        ASSERT_NE(nullptr, menu);
        int count = GetMenuItemCount(menu);
        ASSERT_GE(count, 2);
        MENUITEMINFOA separator = {};
        separator.cbSize = sizeof(separator);
        separator.fMask = MIIM_FTYPE;
        ASSERT_TRUE(GetMenuItemInfoA(menu, count - 2, TRUE, &separator));
        EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
        EXPECT_EQ(static_cast<UINT>(IDM_ABOUTBOX), GetMenuItemID(menu, count - 1));
        char text[100] = "";
        GetMenuStringA(menu, count - 1, text, sizeof(text), MF_BYPOSITION);
        EXPECT_STREQ("&Acerca de Lanzador de Ondrel...", text);
    });
}

struct SystemCommandCase {
    const char* label;
    UINT command;
    bool opensAbout;
};

class SystemCommand : public ChooserTable<SystemCommandCase> {};

TEST_P(SystemCommand, AboutItemOpensTheAboutBoxOthersAreTheDialogsOwn) {
    const SystemCommandCase& c = GetParam();
    world.AddProfile("Listo", true);
    bool aboutSeen = false;
    INT_PTR result = RunChooser(world, [&](HWND dlg) {
        uitest::WhenIdle([&] {
            HWND about = FindWindowA(nullptr, "Acerca de Lanzador de Ondrel");
            if (about == nullptr) {
                return;
            }
            aboutSeen = true;
            EXPECT_EQ(L"Acerca de Lanzador de Ondrel", uitest::TextOf(about));
            EXPECT_FALSE(IsWindowEnabled(dlg)) << "the About box is modal to the chooser";
            EXPECT_EQ(L"Aceptar", uitest::TextOf(GetDlgItem(about, IDOK)));
            uitest::Click(about, IDOK);
        });
        SendMessageA(dlg, WM_SYSCOMMAND, c.command, 0);
        uitest::Pump(dlg);
        if (c.command == SC_MINIMIZE) {
            EXPECT_TRUE(IsIconic(dlg));
            ShowWindow(dlg, SW_RESTORE);
        }
    });
    EXPECT_EQ(c.opensAbout, aboutSeen);
    EXPECT_EQ(uitest::kLeftOpen, result) << "the chooser stays open";
}

INSTANTIATE_TEST_SUITE_P(Chooser, SystemCommand,
                         ::testing::Values(SystemCommandCase{"about", IDM_ABOUTBOX, true},
                                           SystemCommandCase{"about_low_bits_ignored",
                                                             IDM_ABOUTBOX | 0x3, true},
                                           SystemCommandCase{"minimize", SC_MINIMIZE, false}),
                         testcase::ByLabel());

// ---------------------------------------------------------------------------
// Leaving without running.

enum class Leave { EscapeKey, CloseBox };

class LeaveWithoutRunning : public ChooserTable<Leave> {};

TEST_P(LeaveWithoutRunning, StartsNothingAndKeepsTheSavedChoice) {
    world.AddProfile("Roto", false);
    cad_t& saved = world.AddProfile("Guardado", true);
    world.SetSavedName(saved.name);
    INT_PTR result = RunChooser(world, [&](HWND dlg) {
        // A countdown runs for the saved profile; the user picks another one
        // and then leaves.
        ASSERT_TRUE(uitest::IsChecked(dlg, IDC_AUTORUN_CHECK));
        uitest::SelectItem(dlg, 0);
        if (GetParam() == Leave::EscapeKey) {
            HWND focus = GetFocus();
            HWND target = (focus != nullptr && IsChild(dlg, focus)) ? focus : dlg;
            PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 0);
            PostMessageA(target, WM_KEYUP, VK_ESCAPE, 0);
        } else {
            SendMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
    });
    EXPECT_EQ(IDCANCEL, result);
    ExpectNothingStarted(world);
    EXPECT_EQ(saved.name, world.SavedName());
    EXPECT_FALSE(world.RepairFlagExists());
}

INSTANTIATE_TEST_SUITE_P(Chooser, LeaveWithoutRunning,
                         ::testing::Values(Leave::EscapeKey, Leave::CloseBox), [](const auto& p) {
                             return std::string(p.param == Leave::EscapeKey ? "escape"
                                                                            : "close_box");
                         });

// ---------------------------------------------------------------------------
// The minimised chooser paints its icon.

class MinimisedPaint : public ChooserTable<bool> {};

TEST_P(MinimisedPaint, ErasesTheIconBackgroundOnlyWhenMinimised) {
    const bool minimised = GetParam();
    world.AddProfile("Listo", true);
    RunChooser(world, [&](HWND dlg) {
        if (minimised) {
            ShowWindow(dlg, SW_MINIMIZE);
            ASSERT_TRUE(IsIconic(dlg));
        }
        uitest::MessageRecorder recorder({WM_ICONERASEBKGND});
        InvalidateRect(dlg, nullptr, TRUE);
        SendMessageA(dlg, WM_PAINT, 0, 0);
        auto erased = recorder.Received(WM_ICONERASEBKGND, dlg);
        if (minimised) {
            ASSERT_EQ(1u, erased.size());
            EXPECT_NE(0u, erased[0].wParam) << "the painting device context";
            EXPECT_EQ(0, erased[0].lParam);
            ShowWindow(dlg, SW_RESTORE);
        } else {
            EXPECT_TRUE(erased.empty());
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Chooser, MinimisedPaint, ::testing::Values(false, true),
                         [](const auto& p) {
                             return std::string(p.param ? "minimised" : "normal");
                         });

TEST(Chooser, IconSitsCentredWithDivisionTowardZero) {
    struct Case {
        int clientWidth, clientHeight, iconWidth, iconHeight, x, y;
    };
    const Case cases[] = {
        {160, 100, 32, 32, 64, 34},
        {33, 34, 32, 32, 1, 1},  // odd difference rounds up
        {32, 32, 32, 32, 0, 0},
        {26, 25, 32, 32, -2, -3},  // smaller than the icon: -5/2 is -2, not -3
        {0, 0, 32, 32, -15, -15},
    };
    for (const Case& c : cases) {
        POINT origin = CenteredIconOrigin(c.clientWidth, c.clientHeight, c.iconWidth, c.iconHeight);
        EXPECT_EQ(c.x, origin.x) << c.clientWidth << "x" << c.clientHeight;
        EXPECT_EQ(c.y, origin.y) << c.clientWidth << "x" << c.clientHeight;
    }
}

// ---------------------------------------------------------------------------
// Commands the chooser does not handle reach the application.

TEST(Chooser, HelpCommandIsRoutedOnToTheApplication) {
    ChooserWorld world;
    world.AddProfile("Listo", true);
    RunChooser(world, [&](HWND dlg) {
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
        EXPECT_EQ(1, uitest::App().helpCommands);
        // A notification with another code for the same id is not the command.
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(ID_HELP, LBN_DBLCLK), 0);
        EXPECT_EQ(1, uitest::App().helpCommands);
    });
}

}  // namespace
