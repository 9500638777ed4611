// Where the launcher's dialogs appear on the screen: the chooser in the
// middle of the work area, the About box over the chooser, wherever the user
// has dragged it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/e2e/ui_probe.h"
#include "tests/support/wait.h"

namespace {

using e2e::LauncherRun;

const char* const kAboutCaption = "Acerca de Lanzador de Ondrel";
constexpr UINT kAboutCommand = 0x0010;

RECT RectOf(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

std::string Describe(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// Centre of `inner` within two pixels of the centre of `outer`.
::testing::AssertionResult CentredOver(const RECT& inner, const RECT& outer) {
    LONG dx = (inner.left + inner.right) - (outer.left + outer.right);
    LONG dy = (inner.top + inner.bottom) - (outer.top + outer.bottom);
    // Doubled coordinates: two pixels either way is 4.
    if (dx >= -4 && dx <= 4 && dy >= -4 && dy <= 4) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << Describe(inner) << " is not centred over " << Describe(outer);
}

TEST(Placement, ChooserOpensOnTheWorkAreasCentreAndTheAboutBoxOverTheChooser) {
    e2e::Suite suite;
    suite.AddProfile("Alpha");
    suite.AddProfile("Beta");
    ASSERT_TRUE(suite.ok());
    LauncherRun run(suite, LauncherRun::As::Administrator);
    HWND chooser = run.WaitForWindow();
    ASSERT_TRUE(e2e::IsChooser(chooser)) << "the launcher did not open its chooser";

    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(chooser, MONITOR_DEFAULTTONEAREST), &monitor));
    EXPECT_TRUE(CentredOver(RectOf(chooser), monitor.rcWork));

    // Dragged away from the centre, so that the About box centred on the
    // screen would not pass for centred over the chooser.
    ASSERT_TRUE(SetWindowPos(chooser, nullptr, monitor.rcWork.left + 60, monitor.rcWork.top + 40, 0,
                             0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    RECT dragged = RectOf(chooser);
    ASSERT_TRUE(PostMessageW(chooser, WM_SYSCOMMAND, kAboutCommand, 0));
    HWND about = e2e::WaitForCaption(run.pid(), kAboutCaption, 10000);
    ASSERT_NE(nullptr, about) << "the About box did not open";
    EXPECT_TRUE(CentredOver(RectOf(about), dragged));

    ASSERT_TRUE(e2e::Click(e2e::Child(about, IDOK)));
    (void)testwait::WaitUntil([&] { return !IsWindow(about); }, 10000);
    ASSERT_FALSE(IsWindow(about)) << "the About box did not close";
    ASSERT_TRUE(e2e::PressEscape(chooser));
    ASSERT_TRUE(run.WaitForExit());
}

}  // namespace
