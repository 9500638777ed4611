// The launcher on a machine without ZWCAD 2018: one error box, nothing
// written, and the process ends once the box is closed.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/e2e/probe.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/e2e/ui_probe.h"
#include "test_paths.h"

namespace {

using testcase::operator<<;

using e2e::LauncherRun;

const char* const kNoCadText = "No hay una version del CAD instalada.";

struct BoxParts {
    std::vector<HWND> buttons;  // visible push buttons
    HWND icon = nullptr;        // visible icon control
    bool hasText = false;       // a visible static showing the message
};

BoxParts Inspect(HWND box) {
    BoxParts parts;
    for (HWND child : e2e::Children(box)) {
        if (!IsWindowVisible(child)) {
            continue;
        }
        std::string kind = e2e::ClassName(child);
        LONG style = GetWindowLongA(child, GWL_STYLE);
        if (_stricmp(kind.c_str(), "Button") == 0) {
            parts.buttons.push_back(child);
        } else if (_stricmp(kind.c_str(), "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
            parts.icon = child;
        } else if (_stricmp(kind.c_str(), "Static") == 0) {
            parts.hasText = parts.hasText || e2e::Text(child) == kNoCadText;
        }
    }
    return parts;
}

// How the release key can be missing for the launcher: not there at all, or
// there only in the registry view of the other build.
struct NoCadCase {
    const char* label;
    bool profileInOtherView;
};

class NoCadInstalled : public ::testing::TestWithParam<NoCadCase> {
protected:
    e2e::Suite suite_;
};

TEST_P(NoCadInstalled, ShowsOneErrorBoxWritesNothingAndEndsWhenItIsClosed) {
    ASSERT_TRUE(suite_.ok());
    if (GetParam().profileInOtherView) {
        // A complete profile, but where this build's registry view does not
        // look: it must not count.
        REGSAM other = ONDREL_BUILD_IS_32BIT ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
        suite_.AddProfile("Default", other);
        ASSERT_TRUE(suite_.ok());
    }

    LauncherRun run(suite_, LauncherRun::As::Administrator);
    ASSERT_TRUE(run.started());
    HWND box = run.WaitForWindow();
    ASSERT_NE(nullptr, box) << "the launcher ended without showing anything";

    BoxParts parts = Inspect(box);
    EXPECT_TRUE(parts.hasText) << "no static shows \"" << kNoCadText << "\"";
    ASSERT_EQ(1u, parts.buttons.size());
    EXPECT_EQ(IDOK, GetDlgCtrlID(parts.buttons[0]));
    ASSERT_NE(nullptr, parts.icon) << "the box shows no icon";
    EXPECT_NE(0, e2e::SendTo(parts.icon, STM_GETICON));
    // Which icon it is only the launcher's own process can tell.
    EXPECT_EQ("icon " + std::to_string(GetDlgCtrlID(parts.icon)) + " error\n",
              e2e::ProbeIcons(box));
    // The box is the launcher's only window: nothing else opened beside it.
    EXPECT_EQ(1u, e2e::TopWindows(run.pid()).size());

    // Still waiting for the user.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(run.handle(), 200));
    ASSERT_TRUE(e2e::Click(parts.buttons[0]));
    ASSERT_TRUE(run.WaitForExit()) << "the launcher did not end after its box was closed";
    EXPECT_EQ(1u, run.windowsSeen().size());

    EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, suitefacts::kSettingsTop))
        << "a setting was written";
}

INSTANTIATE_TEST_SUITE_P(Machines, NoCadInstalled,
                         ::testing::Values(NoCadCase{"NoReleaseKey", false},
                                           NoCadCase{"ProfileOnlyInOtherView", true}),
                         testcase::ByLabel());

}  // namespace
