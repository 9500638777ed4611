// The launcher's windows at 100, 125, 150 and 200 % (96, 120, 144 and 192
// DPI), each run started after the DPI was set, as a user who changed the
// scale meets it: the chooser, the About box and the box of a machine
// without ZWCAD lie on the work area, each control within its window and
// each text, measured with its control's own font, within its control.
// Wine draws every program at the DPI it is given, as Windows draws one
// that declares per-monitor awareness.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/case_names.h"
#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/layout.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/e2e/ui_probe.h"
#include "tests/support/wait.h"

namespace {

using testcase::operator<<;

using e2e::LauncherRun;
using e2e::WindowLayout;

const char* const kAboutCaption = "Acerca de Lanzador de Ondrel";
const char* const kNoCadText = "No hay una version del CAD instalada.";
// The auto-run box's longest text: the countdown's, which it keeps once the
// count ran out with nothing selected.
const char* const kLastCount = "Ejecutar automaticamente en 0 segundos";
constexpr UINT kAboutCommand = 0x0010;
constexpr DWORD kWaitMs = 15000;

struct ScaleCase {
    const char* label;
    UINT dpi;
};

class Scale : public ::testing::TestWithParam<ScaleCase> {
protected:
    void SetUp() override { ASSERT_TRUE(screen_.ok()); }

    UINT dpi() const { return GetParam().dpi; }
    // Pixels at 96 DPI, at this case's DPI.
    LONG Scaled(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi()), 96); }

    // The window was drawn at this case's DPI, and whole.
    void ExpectWholeAtThisDpi(const WindowLayout& layout, const char* what) const {
        ASSERT_TRUE(layout.ok) << what << ": no layout came";
        EXPECT_EQ(dpi(), layout.dpi) << what;
        EXPECT_TRUE(e2e::WholeAndEveryTextFits(layout)) << what;
    }

    e2e::ScreenDpi screen_{GetParam().dpi};
};

TEST_P(Scale, ChooserAndAboutBoxLieWholeWithEveryTextInside) {
    e2e::Suite suite;
    suite.AddProfile("Alpha");
    suite.AddProfile("Beta");
    ASSERT_TRUE(suite.ok());
    LauncherRun run(suite, LauncherRun::As::Administrator);
    HWND chooser = run.WaitForWindow();
    ASSERT_TRUE(e2e::IsChooser(chooser)) << "the launcher did not open its chooser";

    WindowLayout opened = e2e::ProbeLayout(chooser);
    ExpectWholeAtThisDpi(opened, "the chooser as it opens");
    // The template's 8-point font and the window's icons, at this DPI.
    EXPECT_EQ(-MulDiv(8, static_cast<int>(dpi()), 72), opened.fontHeight);
    EXPECT_EQ(Scaled(32), opened.bigIcon.cx);
    EXPECT_EQ(Scaled(32), opened.bigIcon.cy);
    EXPECT_EQ(Scaled(16), opened.smallIcon.cx);
    EXPECT_EQ(Scaled(16), opened.smallIcon.cy);
    EXPECT_EQ(2u, opened.items.size()) << "both profiles are listed";

    HWND autoRun = e2e::Child(chooser, e2e::kAutoRunCheckId);
    ASSERT_TRUE(e2e::Click(autoRun));
    EXPECT_TRUE(testwait::WaitUntil([&] { return e2e::Text(autoRun) == kLastCount; }, kWaitMs))
        << e2e::Text(autoRun);
    ExpectWholeAtThisDpi(e2e::ProbeLayout(chooser), "the chooser after a countdown");

    ASSERT_TRUE(PostMessageW(chooser, WM_SYSCOMMAND, kAboutCommand, 0));
    HWND about = e2e::WaitForCaption(run.pid(), kAboutCaption, kWaitMs);
    ASSERT_NE(nullptr, about) << "the About box did not open";
    WindowLayout box = e2e::ProbeLayout(about);
    ExpectWholeAtThisDpi(box, "the About box");
    const e2e::ControlLayout* icon = box.Find("Static");
    ASSERT_NE(nullptr, icon);
    EXPECT_EQ(Scaled(32), icon->iconSize.cx) << "the About box's icon";
    EXPECT_EQ(Scaled(32), icon->iconSize.cy);

    ASSERT_TRUE(e2e::Click(e2e::Child(about, IDOK)));
    (void)testwait::WaitUntil([&] { return !IsWindow(about); }, kWaitMs);
    ASSERT_TRUE(e2e::PressEscape(chooser));
    ASSERT_TRUE(run.WaitForExit());
}

TEST_P(Scale, NoCadBoxLiesWholeWithItsTextInside) {
    e2e::Suite suite;
    ASSERT_TRUE(suite.ok());
    LauncherRun run(suite, LauncherRun::As::Administrator);
    HWND box = run.WaitForWindow();
    ASSERT_NE(nullptr, box) << "the launcher ended without showing anything";

    WindowLayout layout = e2e::ProbeLayout(box);
    ExpectWholeAtThisDpi(layout, "the box without ZWCAD");
    bool shown = false;
    for (const e2e::ControlLayout& c : layout.controls) {
        shown = shown || (c.visible && c.text == kNoCadText);
    }
    EXPECT_TRUE(shown) << e2e::Describe(layout);

    ASSERT_TRUE(e2e::Click(e2e::Child(box, IDOK)));
    ASSERT_TRUE(run.WaitForExit());
}

INSTANTIATE_TEST_SUITE_P(Dpi, Scale,
                         ::testing::Values(ScaleCase{"dpi96", 96}, ScaleCase{"dpi120", 120},
                                           ScaleCase{"dpi144", 144}, ScaleCase{"dpi192", 192}),
                         testcase::ByLabel());

// ---------------------------------------------------------------------------
// The rules themselves, on a layout made up at 96 DPI and broken one way at a
// time, so that a fault the measurement would show is shown to fail.

e2e::ControlLayout Control(int id, const char* kind, DWORD style, RECT rect, const char* text,
                           SIZE textSize) {
    e2e::ControlLayout c;
    c.id = id;
    c.kind = kind;
    c.style = WS_CHILD | WS_VISIBLE | style;
    c.visible = true;
    c.rect = rect;
    c.client = {rect.right - rect.left, rect.bottom - rect.top};
    c.textSize = textSize;
    c.lineHeight = 13;
    c.text = text;
    return c;
}

// A window whose every part has room to spare: the check box leaves its text
// 200 - 16 = 184 pixels, the button 90 - 6 = 84, the list 276 - 2 = 274.
WindowLayout Sample() {
    WindowLayout layout;
    layout.ok = true;
    layout.dpi = 96;
    layout.window = {100, 100, 400, 300};
    layout.client = {103, 125, 397, 297};
    layout.workArea = {0, 0, 1024, 768};
    layout.controls = {
        Control(1001, "Button", BS_AUTOCHECKBOX, {110, 130, 310, 145}, "Reparar", {150, 13}),
        Control(1, "Button", BS_PUSHBUTTON, {300, 250, 390, 280}, "Ejecutar", {40, 13}),
        Control(-1, "Static", SS_LEFT, {110, 250, 290, 276}, "Dos lineas", {170, 26}),
        Control(1000, "ListBox", LBS_NOTIFY, {110, 150, 386, 236}, "", {0, 0}),
        Control(-1, "Static", SS_ICON, {110, 280, 142, 296}, "", {0, 0}),
    };
    layout.controls.back().iconSize = {32, 16};
    e2e::ItemLayout item;
    item.listId = 1000;
    item.textSize = {100, 13};
    item.itemHeight = 13;
    item.text = "ZWCAD 2018 [Default]";
    layout.items = {item};
    return layout;
}

struct RuleCase {
    const char* label;
    void (*change)(WindowLayout&);
    bool fits;
};

class LayoutRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(LayoutRule, FailsExactlyWhereSomethingLeavesItsPlace) {
    WindowLayout layout = Sample();
    GetParam().change(layout);
    EXPECT_EQ(GetParam().fits, static_cast<bool>(e2e::WholeAndEveryTextFits(layout)))
        << e2e::Describe(layout);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, LayoutRule,
    ::testing::Values(RuleCase{"as_made", [](WindowLayout&) {}, true},
                      RuleCase{"no_answer", [](WindowLayout& l) { l.ok = false; }, false},
                      RuleCase{"window_past_the_work_area",
                               [](WindowLayout& l) { l.window.right = 1025; }, false},
                      RuleCase{"window_above_the_work_area",
                               [](WindowLayout& l) { l.window.top = -1; }, false},
                      RuleCase{"control_past_the_client_area",
                               [](WindowLayout& l) { l.controls[0].rect.right = 398; }, false},
                      RuleCase{"hidden_control_past_it",
                               [](WindowLayout& l) {
                                   l.controls[0].rect.right = 398;
                                   l.controls[0].visible = false;
                               },
                               true},
                      RuleCase{"check_box_text_just_fits",
                               [](WindowLayout& l) { l.controls[0].textSize.cx = 184; }, true},
                      RuleCase{"check_box_text_under_its_box",
                               [](WindowLayout& l) { l.controls[0].textSize.cx = 185; }, false},
                      RuleCase{"check_box_text_too_tall",
                               [](WindowLayout& l) { l.controls[0].textSize.cy = 16; }, false},
                      RuleCase{"button_text_just_fits",
                               [](WindowLayout& l) { l.controls[1].textSize.cx = 84; }, true},
                      RuleCase{"button_text_over_its_edges",
                               [](WindowLayout& l) { l.controls[1].textSize.cx = 85; }, false},
                      RuleCase{"wrapped_text_one_line_too_many",
                               [](WindowLayout& l) { l.controls[2].textSize.cy = 39; }, false},
                      RuleCase{"list_item_just_fits",
                               [](WindowLayout& l) { l.items[0].textSize.cx = 274; }, true},
                      RuleCase{"list_item_too_wide",
                               [](WindowLayout& l) { l.items[0].textSize.cx = 275; }, false},
                      RuleCase{"list_item_taller_than_its_row",
                               [](WindowLayout& l) { l.items[0].itemHeight = 12; }, false},
                      RuleCase{"icon_larger_than_its_control",
                               [](WindowLayout& l) {
                                   l.controls[4].iconSize = {32, 32};
                               },
                               false},
                      // At 200 % the same pixels are half the room: the box takes 32.
                      RuleCase{"check_box_at_192_dpi",
                               [](WindowLayout& l) {
                                   l.dpi = 192;
                                   l.controls[0].textSize.cx = 169;
                               },
                               false}),
    testcase::ByLabel());

}  // namespace
