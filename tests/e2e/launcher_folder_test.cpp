// The whole suite copied into a folder whose name holds letters that the
// ANSI code page cannot hold, as "C:\Ondrel Łódź" on a Western European
// Windows. The launcher cannot find its own files from there; it must say
// so and start nothing, where it used to start ZWCAD without the add-on
// (with full rights) or hand over a repair that could never run (as a
// standard user).
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/probe.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/e2e/ui_probe.h"
#include "tests/support/wide_names.h"
#include "test_paths.h"

namespace {

using testcase::operator<<;

using e2e::LauncherRun;

// What every such box says first.
const char* const kFolderTrouble = "El Lanzador de Ondrel no puede trabajar desde su carpeta:";

struct RightsCase {
    const char* label;
    LauncherRun::As as;
};

class UnnamableLauncherFolder : public ::testing::TestWithParam<RightsCase> {
protected:
    void SetUp() override {
        letter_ = testwide::LetterOutsideCodePage();
        ASSERT_NE(0, letter_) << "this system's ANSI code page holds every candidate letter";
        profile_ = suite_.AddProfile("Default");
        ASSERT_TRUE(suite_.LockForAdministrators(profile_));
        ASSERT_TRUE(suite_.ok());
        // The same suite, in the folder with the unheld name.
        suite_w_.reset(new testwide::ScopedTree(testwide::Widen(suite_.root()) + L"\\" +
                                                testwide::FolderNameWith(letter_)));
        std::wstring from = testwide::Widen(suite_.root());
        std::vector<std::string> files = {std::string("bin\\") + ONDREL_LAUNCHER_EXE_NAME,
                                          "bin\\Menu7.dll",
                                          std::string("dotnet\\") + suitefacts::kHostConfig};
        for (const std::string file : suitefacts::kRuntimeFiles) {
            files.push_back("dotnet\\" + file);
        }
        for (const std::string& file : files) {
            ASSERT_TRUE(testwide::Copy(from + L"\\" + testwide::Widen(file),
                                       *suite_w_ / testwide::Widen(file)));
        }
    }

    std::wstring Launcher() const {
        return *suite_w_ / (L"bin\\" + testwide::Widen(ONDREL_LAUNCHER_EXE_NAME));
    }
    // The launcher's folder as the box can show it: '?' for the letters.
    std::string ShownFolder() const {
        return testwide::Utf8(testwide::Widen(testwide::Narrow(*suite_w_ / L"bin")));
    }

    wchar_t letter_ = 0;
    e2e::Suite suite_;
    e2e::Profile profile_;
    // Goes before the suite, whose own clean-up cannot see into it.
    std::unique_ptr<testwide::ScopedTree> suite_w_;
};

TEST_P(UnnamableLauncherFolder, SaysWhatIsWrongAndWhereAndStartsNothing) {
    LauncherRun run(suite_, GetParam().as, Launcher());
    ASSERT_TRUE(run.started());
    HWND box = run.WaitForWindow();
    ASSERT_NE(nullptr, box) << "the launcher ended without showing anything";
    EXPECT_FALSE(e2e::IsChooser(box)) << "it opened the chooser";

    std::string message;
    std::vector<HWND> buttons;
    for (HWND child : e2e::Children(box)) {
        std::string kind = e2e::ClassName(child);
        if (_stricmp(kind.c_str(), "Button") == 0 && IsWindowVisible(child)) {
            buttons.push_back(child);
        } else if (_stricmp(kind.c_str(), "Static") == 0 &&
                   e2e::Text(child).find(kFolderTrouble) != std::string::npos) {
            message = e2e::Text(child);
        }
    }
    ASSERT_FALSE(message.empty()) << "no static says what is wrong";
    EXPECT_NE(std::string::npos, message.find(ShownFolder()))
        << "the box does not show the folder " << ShownFolder() << ":\n"
        << message;
    EXPECT_NE(std::string::npos, message.find("letras")) << message;
    EXPECT_NE(std::string::npos, message.find("No se ha iniciado ZWCAD")) << message;
    ASSERT_EQ(1u, buttons.size());
    EXPECT_EQ(IDOK, GetDlgCtrlID(buttons[0]));
    EXPECT_NE(std::string::npos, e2e::ProbeIcons(box).find(" error\n"));
    EXPECT_EQ(1u, e2e::TopWindows(run.pid()).size());

    // Nothing happens until the user has read it; then the launcher ends.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(run.handle(), 200));
    ASSERT_TRUE(e2e::Click(buttons[0]));
    ASSERT_TRUE(run.WaitForExit()) << "the launcher did not end after its box was closed";
    EXPECT_EQ(1u, run.windowsSeen().size());

    // Nothing started, nothing copied, nothing claimed as registered, no
    // repair pending: the settings were not touched at all.
    EXPECT_TRUE(profile_.WaitForStarts(0, 0).empty());
    EXPECT_FALSE(testfs::Exists(profile_.folder + "\\" + suitefacts::kRuntimeFiles[0]));
    EXPECT_FALSE(testfs::Exists(profile_.folder + "\\" + suitefacts::kHostConfig));
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, profile_.regKey() + "\\Applications"));
    EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, profile_.regKey()));
    EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, suitefacts::kSettingsTop));
}

// A launcher whose own path is longer than its 255-character buffers: the
// other reason the folder cannot be used, said as plainly.
TEST(LongLauncherFolder, SaysThePathIsTooLongAndStartsNothing) {
    e2e::Suite suite;
    e2e::Profile profile = suite.AddProfile("Default");
    ASSERT_TRUE(suite.ok());
    const std::string exe = ONDREL_LAUNCHER_EXE_NAME;
    std::string folder = suite.root() + "\\";
    folder.append(257 - folder.size() - 1 - exe.size(), 'L');
    std::string launcher = folder + "\\" + exe;
    ASSERT_EQ(257u, launcher.size());
    ASSERT_TRUE(testfs::Copy(suite.launcher(), launcher));

    testproc::Started run = testproc::Start("\"" + launcher + "\"", suite.workDir());
    ASSERT_TRUE(run.ok);
    HWND box = e2e::WaitForTopWindow(run.process, run.processId, 20000);
    ASSERT_NE(nullptr, box) << "the launcher ended without showing anything";
    std::string message;
    for (HWND child : e2e::Children(box)) {
        if (e2e::Text(child).find(kFolderTrouble) != std::string::npos) {
            message = e2e::Text(child);
        }
    }
    EXPECT_NE(std::string::npos, message.find("demasiado larga")) << message;
    EXPECT_NE(std::string::npos, message.find(folder)) << message;
    ASSERT_TRUE(e2e::Click(e2e::Child(box, IDOK)));
    EXPECT_TRUE(testproc::WaitAndClose(run, 20000));
    EXPECT_TRUE(profile.WaitForStarts(0, 0).empty());
    EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, suitefacts::kSettingsTop));
}

INSTANTIATE_TEST_SUITE_P(
    Rights, UnnamableLauncherFolder,
    ::testing::Values(RightsCase{"Administrator", LauncherRun::As::Administrator},
                      RightsCase{"StandardUser", LauncherRun::As::StandardUser}),
    testcase::ByLabel());

}  // namespace
