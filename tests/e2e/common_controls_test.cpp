// The common controls come in only with the first window: the chooser and
// the error box find the version 6 that the manifest asks for (and with it
// the shield on "Ejecutar"), a silent start never loads them.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "common/scoped.h"
#include "tests/support/case_names.h"
#include "tests/support/debugged_run.h"
#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/probe.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/e2e/ui_probe.h"
#include "tests/support/wait.h"
#include "test_paths.h"

namespace {

using testcase::operator<<;

using e2e::LauncherRun;

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "\n  " + line;
    }
    return text;
}

// The one copy of the common controls in `modules` is the side-by-side
// version 6.
::testing::AssertionResult LoadedVersionSix(const std::vector<std::string>& modules) {
    std::vector<std::string> copies = testdbg::WithFileName(modules, "comctl32.dll");
    if (copies.size() != 1) {
        return ::testing::AssertionFailure()
               << copies.size() << " copies of comctl32.dll among:" << Joined(modules);
    }
    std::string path = Lower(copies[0]);
    if (path.find("\\winsxs\\") == std::string::npos ||
        path.find("microsoft.windows.common-controls_") == std::string::npos ||
        path.find("_6.0.") == std::string::npos) {
        return ::testing::AssertionFailure() << "not the version 6 assembly: " << copies[0];
    }
    return ::testing::AssertionSuccess();
}

// What the launcher shows first: the chooser when there is a choice to
// make, the error box when there is no CAD; and the call that makes it.
struct FirstWindowCase {
    const char* label;
    int profiles;
    const char* makesIt;  // the window library's function
};

class FirstWindow : public ::testing::TestWithParam<FirstWindowCase> {
protected:
    struct Shown {
        bool window = false;
        bool chooser = false;
        std::vector<std::string> modules;  // of the launcher's process meanwhile
    };

    // Waits for the launcher's first window, looks at it and closes it as
    // a user would.
    Shown LookAndClose() const {
        Shown shown;
        DWORD pid = 0;
        unique_handle process = WaitForLauncher(pid);
        HWND window = process ? e2e::WaitForTopWindow(process.get(), pid, 20000) : nullptr;
        if (window == nullptr) {
            return shown;
        }
        shown.window = true;
        shown.chooser = e2e::IsChooser(window);
        shown.modules = e2e::ProbeModules(window);
        if (shown.chooser) {
            (void)e2e::PressEscape(window);
        } else {
            (void)e2e::Click(e2e::Child(window, IDOK));
        }
        return shown;
    }

    // The launcher's process once it is there, for up to ten seconds.
    unique_handle WaitForLauncher(DWORD& pid) const {
        std::vector<DWORD> found;
        if (!testwait::WaitUntil(
                [&] {
                    found = e2e::ProcessesOf(suite_.launcher());
                    return !found.empty();
                },
                10000)) {
            return unique_handle();
        }
        pid = found.front();
        return unique_handle(OpenProcess(SYNCHRONIZE, FALSE, pid));
    }

    e2e::Suite suite_;
};

// Run under this test's debugger (on a thread of its own, while the test
// looks at the window and closes it), the launcher is seen calling
// InitCommonControlsEx, with the structure's size 8 and the class set
// ICC_WIN95_CLASSES, before the call that makes its first window.
TEST_P(FirstWindow, InitialisesVersionSixCommonControlsJustBeforeIt) {
    const FirstWindowCase& c = GetParam();
    for (int i = 0; i < c.profiles; ++i) {
        suite_.AddProfile("Perfil" + std::to_string(i));
    }
    ASSERT_TRUE(suite_.ok());
    testdbg::DebuggedRun run;
    INITCOMMONCONTROLSEX passed = {};
    std::thread debugger([&] {
        run = testdbg::RunUnderDebugger(
            "\"" + suite_.launcher() + "\"", suite_.workDir(),
            {{"comctl32.dll", "InitCommonControlsEx"}, {"user32.dll", c.makesIt}},
            [&](HANDLE process, const testdbg::Stop& where, ULONG_PTR argument) {
                if (where.function == "InitCommonControlsEx") {
                    ReadProcessMemory(process, reinterpret_cast<const void*>(argument), &passed,
                                      sizeof(passed), nullptr);
                }
            });
    });
    Shown shown = LookAndClose();
    debugger.join();

    ASSERT_TRUE(shown.window) << "the launcher showed nothing";
    EXPECT_EQ(c.profiles > 0, shown.chooser);
    ASSERT_TRUE(run.ended) << "the launcher did not end";
    EXPECT_EQ((std::vector<std::string>{"comctl32.dll!InitCommonControlsEx",
                                        std::string("user32.dll!") + c.makesIt}),
              run.hit);
    EXPECT_EQ(8u, passed.dwSize);
    EXPECT_EQ(static_cast<DWORD>(ICC_WIN95_CLASSES), passed.dwICC);
    EXPECT_TRUE(LoadedVersionSix(shown.modules));
}

INSTANTIATE_TEST_SUITE_P(Starts, FirstWindow,
                         ::testing::Values(FirstWindowCase{"Chooser", 2, "DialogBoxParamA"},
                                           FirstWindowCase{"ErrorBox", 0, "MessageBoxA"}),
                         testcase::ByLabel());

// A standard user's profile that needs the repair: the shield goes to
// "Ejecutar", a button of the common controls' version 6, the one that
// draws it.
TEST(Shield, ReachesTheRunButtonOfTheVersionSixControls) {
    e2e::Suite suite;
    e2e::Profile profile = suite.AddProfile("Default");
    ASSERT_TRUE(suite.LockForAdministrators(profile));
    ASSERT_TRUE(suite.ok());
    LauncherRun run(suite, LauncherRun::As::StandardUser);
    HWND chooser = run.WaitForWindow();
    ASSERT_TRUE(e2e::IsChooser(chooser)) << "the launcher did not open its chooser";

    {
        e2e::Watch watch(chooser);
        ASSERT_TRUE(watch.ok());
        ASSERT_TRUE(e2e::SelectListItem(chooser, e2e::kCadListId, 0));
        EXPECT_EQ(std::vector<std::string>{"shield 1 1"}, watch.Events());
    }
    // The controls that drew it are the version 6 ones.
    EXPECT_TRUE(LoadedVersionSix(e2e::ProbeModules(chooser)));

    ASSERT_TRUE(e2e::PressEscape(chooser));
    ASSERT_TRUE(run.WaitForExit());
}

// The silent path, seen from the launcher's own process at the moment it
// hands ZWCAD.exe to the shell: the program stands still there under this
// test's debugger while its modules are listed.
TEST(SilentStart, HasLoadedNoCommonControlsWhenItCallsTheShell) {
    e2e::Suite suite;
    e2e::Profile profile = suite.AddProfile("Default");
    ASSERT_TRUE(suite.ok());

    std::vector<std::string> atShell;
    testdbg::DebuggedRun run = testdbg::RunUnderDebugger(
        "\"" + suite.launcher() + "\"", suite.workDir(), {{"shell32.dll", "ShellExecuteA"}},
        [&](HANDLE process, const testdbg::Stop&, ULONG_PTR) {
            atShell = testdbg::LoadedModules(process);
        });
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.ended) << "the launcher did not end";
    EXPECT_EQ(0u, run.exitCode);
    ASSERT_EQ(std::vector<std::string>{"shell32.dll!ShellExecuteA"}, run.hit)
        << "the launcher never called the shell";

    // The list is the launcher's own, taken as it called the shell.
    EXPECT_EQ(1u, testdbg::WithFileName(atShell, ONDREL_LAUNCHER_EXE_NAME).size())
        << Joined(atShell);
    EXPECT_EQ(1u, testdbg::WithFileName(atShell, "shell32.dll").size()) << Joined(atShell);
    // Neither the common controls nor the theming they bring along.
    EXPECT_TRUE(testdbg::WithFileName(atShell, "comctl32.dll").empty()) << Joined(atShell);
    EXPECT_TRUE(testdbg::WithFileName(atShell, "uxtheme.dll").empty()) << Joined(atShell);

    auto starts = profile.WaitForStarts(1);
    ASSERT_EQ(1u, starts.size());
    EXPECT_TRUE(e2e::StartedByShellOpen(starts[0], profile, suite.workDir()));
}

}  // namespace
