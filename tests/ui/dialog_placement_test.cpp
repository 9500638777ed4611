// Where the dialog framework puts a dialog once its initialisation is done:
// the rule, the arithmetic, and real dialogs that leave the rule's every
// case behind them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "framework/dialog.h"
#include "framework/dialog_placement.h"
#include "tests/support/case_names.h"
#include "tests/ui/ui_support.h"
#include "ui/about_dlg.h"
#include "ui/ondrel_dlg.h"
#include "ui/resource.h"

namespace {

using testcase::operator<<;

struct RuleCase {
    const char* label;
    DialogInitFacts facts;
    bool centres;
};

TEST(DialogPlacement, CentresOnlyADialogItsInitialisationLeftAlone) {
    // Fields: visible before, visible now, child, moved, owned, owner enabled.
    const RuleCase cases[] = {
        {"unowned, hidden, left where it was", {false, false, false, false, false, false}, true},
        {"modal: owner disabled", {false, false, false, false, true, false}, true},
        {"modeless companion: owner enabled", {false, false, false, false, true, true}, false},
        {"moved during initialisation", {false, false, false, true, false, false}, false},
        {"moved, even with a disabled owner", {false, false, false, true, true, false}, false},
        {"visible before initialisation", {true, true, false, false, false, false}, false},
        {"shown during initialisation", {false, true, false, false, false, false}, false},
        {"hidden again during initialisation", {true, false, false, false, false, false}, false},
        {"a child of another window", {false, false, true, false, false, false}, false},
        {"a child with a disabled owner", {false, false, true, false, true, false}, false},
    };
    for (const RuleCase& c : cases) {
        EXPECT_EQ(c.centres, CentresAfterInit(c.facts)) << c.label;
    }
}

struct OriginCase {
    const char* label;
    RECT window;
    RECT over;
    RECT workArea;
    POINT origin;
};

TEST(DialogPlacement, CentredOriginStaysOnTheWorkArea) {
    const OriginCase cases[] = {
        {"on the work area", {0, 0, 200, 100}, {0, 0, 1024, 768}, {0, 0, 1024, 768}, {412, 334}},
        {"over an owner", {0, 0, 100, 50}, {100, 200, 400, 400}, {0, 0, 1024, 768}, {200, 275}},
        // Integer halves: an odd difference leaves the extra pixel right and below.
        {"odd difference", {0, 0, 101, 51}, {0, 0, 200, 100}, {0, 0, 1024, 768}, {49, 24}},
        {"owner by the right and bottom edges",
         {0, 0, 200, 100},
         {900, 700, 1024, 768},
         {0, 0, 1024, 768},
         {824, 668}},
        {"owner partly off the top left",
         {0, 0, 200, 100},
         {-150, -120, 50, 20},
         {0, 0, 1024, 768},
         {0, 0}},
        {"larger than the work area keeps its top left on it",
         {0, 0, 1200, 900},
         {0, 0, 1024, 768},
         {0, 0, 1024, 768},
         {0, 0}},
        {"a second monitor with its taskbar on top",
         {0, 0, 200, 100},
         {1024, 30, 2048, 768},
         {1024, 30, 2048, 768},
         {1436, 349}},
        {"the window's own position does not count",
         {500, 500, 700, 600},
         {0, 0, 1024, 768},
         {0, 0, 1024, 768},
         {412, 334}},
    };
    for (const OriginCase& c : cases) {
        POINT origin = CentredOrigin(c.window, c.over, c.workArea);
        EXPECT_EQ(c.origin.x, origin.x) << c.label;
        EXPECT_EQ(c.origin.y, origin.y) << c.label;
    }
}

// ---------------------------------------------------------------------------
// Real dialogs.

RECT RectOf(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

RECT WorkAreaOf(HWND window) {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

// Centre of `inner` within a pixel of the centre of `outer`.
::testing::AssertionResult CentredOver(const RECT& inner, const RECT& outer) {
    LONG dx = (inner.left + inner.right) - (outer.left + outer.right);
    LONG dy = (inner.top + inner.bottom) - (outer.top + outer.bottom);
    // Doubled coordinates: a pixel either way is 2.
    if (dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << inner.left << "," << inner.top << ")-(" << inner.right << "," << inner.bottom
           << ") is not centred over (" << outer.left << "," << outer.top << ")-(" << outer.right
           << "," << outer.bottom << ")";
}

::testing::AssertionResult SameRect(const RECT& a, const RECT& b) {
    if (EqualRect(&a, &b)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << a.left << "," << a.top << ")-(" << a.right << ","
                                         << a.bottom << ") moved from (" << b.left << "," << b.top
                                         << ")-(" << b.right << "," << b.bottom << ")";
}

// A dialog on the About box's template whose own initialisation does one of
// the things that keep the framework from centring it.
enum class InitDoes { Nothing, Moves, Shows, EnablesOwner };

class InitDialog : public CDialog {
public:
    explicit InitDialog(InitDoes does) : CDialog(IDD_ABOUTBOX), does_(does) {}
    RECT atInit = {};  // where the dialog manager put it
    RECT leftAt = {};  // where its initialisation left it

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        GetWindowRect(m_hWnd, &atInit);
        if (does_ == InitDoes::Moves) {
            SetWindowPos(m_hWnd, nullptr, atInit.left + 13, atInit.top + 17, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (does_ == InitDoes::Shows) {
            ShowWindow(m_hWnd, SW_SHOWNA);
        } else if (does_ == InitDoes::EnablesOwner) {
            ::EnableWindow(GetWindow(m_hWnd, GW_OWNER), TRUE);
        }
        GetWindowRect(m_hWnd, &leftAt);
        return TRUE;
    }

private:
    InitDoes does_;
};

struct Placed {
    RECT rect = {};
    RECT workArea = {};  // of the monitor the dialog is on
};

// Runs `dialog` modally over `owner`'s window (none: unowned) and tells
// where it is once it is up.
Placed PlacedOnceUp(CDialog& dialog, HWND owner) {
    Placed placed;
    auto measure = [&] {
        HWND window = dialog.GetSafeHwnd();
        ASSERT_NE(nullptr, window);
        EXPECT_EQ(owner, GetWindow(window, GW_OWNER));
        placed.rect = RectOf(window);
        placed.workArea = WorkAreaOf(window);
        EndDialog(window, IDCANCEL);
    };
    if (owner == nullptr) {
        uitest::RunModal(dialog, [&](HWND) { measure(); });
    } else {
        uitest::WhenIdle(measure);
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
    }
    return placed;
}

struct InitCase {
    const char* label;
    bool owned;
    InitDoes does;
    bool centred;  // else it stays where its initialisation left it
};

class AfterInit : public ::testing::TestWithParam<InitCase> {};

TEST_P(AfterInit, TheFrameworkCentresOrLeavesTheDialog) {
    const InitCase& c = GetParam();
    uitest::ChooserWorld world;
    InitDialog dialog(c.does);
    Placed up;
    RECT ownerRect = {};
    if (!c.owned) {
        up = PlacedOnceUp(dialog, nullptr);
    } else {
        // An owner away from the screen's centre, so that centring over it
        // and centring on the screen differ.
        COndrel6EXEDlg owner(&world.profiles);
        uitest::RunModal(owner, [&](HWND ownerWindow) {
            SetWindowPos(ownerWindow, nullptr, 40, 30, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            ownerRect = RectOf(ownerWindow);
            up = PlacedOnceUp(dialog, ownerWindow);
        });
    }
    const RECT& centre = c.owned ? ownerRect : up.workArea;
    if (c.centred) {
        EXPECT_TRUE(CentredOver(up.rect, centre));
    } else {
        EXPECT_TRUE(SameRect(up.rect, dialog.leftAt));
        EXPECT_FALSE(CentredOver(up.rect, centre));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, AfterInit,
    ::testing::Values(InitCase{"UnownedCentresOnTheWorkArea", false, InitDoes::Nothing, true},
                      InitCase{"ModalCentresOverItsOwner", true, InitDoes::Nothing, true},
                      InitCase{"MovedByItsInitialisationStays", true, InitDoes::Moves, false},
                      InitCase{"UnownedMovedStays", false, InitDoes::Moves, false},
                      InitCase{"ShownByItsInitialisationStays", false, InitDoes::Shows, false},
                      InitCase{"OwnerEnabledAgainStays", true, InitDoes::EnablesOwner, false}),
    testcase::ByLabel());

// The program's own two dialogs, as a user meets them: the chooser in the
// middle of the screen's work area, the About box over the chooser wherever
// the user has dragged it.
TEST(DialogPlacement, ChooserCentresOnTheWorkAreaAndTheAboutBoxOverIt) {
    uitest::ChooserWorld world;
    world.AddProfile("Listo", true);
    COndrel6EXEDlg chooser(&world.profiles);
    RECT opened = {};
    RECT workArea = {};
    RECT chooserRect = {};
    RECT aboutRect = {};
    bool aboutSeen = false;
    uitest::RunModal(chooser, [&](HWND dlg) {
        opened = RectOf(dlg);
        workArea = WorkAreaOf(dlg);
        SetWindowPos(dlg, nullptr, 60, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        chooserRect = RectOf(dlg);
        uitest::WhenIdle([&] {
            HWND about = FindWindowA(nullptr, "Acerca de Lanzador de Ondrel");
            ASSERT_NE(nullptr, about);
            aboutSeen = true;
            aboutRect = RectOf(about);
            uitest::Click(about, IDOK);
        });
        SendMessageA(dlg, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    });
    EXPECT_TRUE(CentredOver(opened, workArea));
    ASSERT_TRUE(aboutSeen);
    EXPECT_TRUE(CentredOver(aboutRect, chooserRect));
}

}  // namespace
