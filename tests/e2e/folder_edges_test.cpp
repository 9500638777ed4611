// Folders at the edge of what the launcher can work with: a launcher whose
// own path is long, a CAD folder near the longest a profile can name, and
// a launcher the system names from a share without the share's own form.
// Each start either does all of its work or shows why it does none; it
// never leaves a profile prepared in part, and never starts ZWCAD without
// the add-on while counting it ready.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/e2e/ui_probe.h"
#include "tests/support/wide_names.h"
#include "test_paths.h"

namespace {

using testcase::operator<<;

using e2e::LauncherRun;

const char* const kFolderTrouble = "El Lanzador de Ondrel no puede trabajar desde su carpeta:";
const char* const kNoCad = "No hay una version del CAD instalada.";

// The text of the box's child that holds `start`; empty when none does.
std::string MessageHolding(HWND box, const std::string& start) {
    for (HWND child : e2e::Children(box)) {
        std::string text = e2e::Text(child);
        if (text.find(start) != std::string::npos) {
            return text;
        }
    }
    return std::string();
}

// The launcher's error box: the message that starts with `start`, read and
// closed, and the launcher gone after it. Returns the whole message.
std::string ReadAndCloseTheBox(LauncherRun& run, const std::string& start) {
    HWND box = run.WaitForWindow();
    if (box == nullptr) {
        ADD_FAILURE() << "the launcher showed no box";
        return std::string();
    }
    EXPECT_FALSE(e2e::IsChooser(box)) << "it opened the chooser";
    std::string message = MessageHolding(box, start);
    EXPECT_FALSE(message.empty()) << "the box does not say \"" << start << "\"";
    EXPECT_TRUE(e2e::Click(e2e::Child(box, IDOK)));
    EXPECT_TRUE(run.WaitForExit()) << "the launcher did not end after its box was closed";
    return message;
}

// Nothing of the add-on reached the profile: no file beside its ZWCAD.exe,
// no entry in the machine's profile, no setting of the launcher's.
void ExpectNothingTouched(const e2e::Profile& profile) {
    EXPECT_EQ(std::vector<std::string>{"ZWCAD.exe"}, testfs::Listing(profile.folder));
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, profile.regKey() + "\\Applications"));
    EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, suitefacts::kSettingsTop));
    EXPECT_TRUE(profile.WaitForStarts(0, 0).empty()) << "ZWCAD was started";
}

// A silent start that did all of the preparation.
void ExpectFullyReadyAndStarted(LauncherRun& run, const e2e::Profile& profile,
                                const std::string& launcherFolder, const std::string& workDir) {
    ASSERT_TRUE(e2e::StartedSilently(run, profile, workDir));
    EXPECT_TRUE(e2e::HoldsRuntimeFiles(profile));
    EXPECT_TRUE(e2e::HoldsText(HKEY_LOCAL_MACHINE, profile.entryKey(), "LOADER",
                               launcherFolder + "\\Menu7.dll"));
}

// ---------------------------------------------------------------------------
// The launcher's own path. Its runtime files are read through
// "<folder>\..\dotnet\", and "superficiesOndrel7.dll" there lies 33
// characters past the folder: a folder of 222 characters is the longest
// that works. The full path adds the program's name.

struct LauncherPathCase {
    const char* label;
    size_t length;  // of the launcher's full path
    bool ready;
};

const std::string kExe = ONDREL_LAUNCHER_EXE_NAME;
constexpr size_t kLongestFolder = 222;

const LauncherPathCase kLauncherPathCases[] = {
    {"Path242", 242, true},
    {"Path245", 245, false},
    {"Path255", 255, false},
    {"LongestFolder", kLongestFolder + 1 + kExe.size(), true},
    {"FolderOneTooLong", kLongestFolder + 2 + kExe.size(), false},
};

class LongLauncherPath : public ::testing::TestWithParam<LauncherPathCase> {
protected:
    void SetUp() override {
        profile_ = suite_.AddProfile("Default");
        ASSERT_TRUE(suite_.LockForAdministrators(profile_));
        ASSERT_TRUE(suite_.ok());
        // The launcher and its menu module in a folder of their own beside
        // dotnet\, named to give the path its length.
        folder_ = suite_.root() + "\\";
        folder_.append(GetParam().length - 1 - kExe.size() - folder_.size(), 'L');
        launcher_ = folder_ + "\\" + kExe;
        ASSERT_EQ(GetParam().length, launcher_.size());
        ASSERT_TRUE(testfs::Copy(suite_.launcher(), launcher_));
        ASSERT_TRUE(testfs::Copy(suite_.menuModule(), folder_ + "\\Menu7.dll"));
    }

    e2e::Suite suite_;
    e2e::Profile profile_;
    std::string folder_;
    std::string launcher_;
};

TEST_P(LongLauncherPath, IsEitherFullyReadyOrRefusedWithNothingTouched) {
    LauncherRun run(suite_, LauncherRun::As::Administrator, testwide::Widen(launcher_));
    if (GetParam().ready) {
        ExpectFullyReadyAndStarted(run, profile_, folder_, suite_.workDir());
        return;
    }
    ASSERT_TRUE(run.started());
    std::string message = ReadAndCloseTheBox(run, kFolderTrouble);
    EXPECT_NE(std::string::npos, message.find("demasiado larga")) << message;
    EXPECT_NE(std::string::npos, message.find(folder_)) << message;
    ExpectNothingTouched(profile_);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongLauncherPath, ::testing::ValuesIn(kLauncherPathCases),
                         testcase::ByLabel());

// ---------------------------------------------------------------------------
// The CAD folder. A profile's texts have 200 bytes: "<Location>\ZWCAD.exe"
// must fit them, so a Location of 189 characters is the longest a profile
// can have (190 when it ends in a backslash), and every add-on file fits
// beside ZWCAD.exe in such a folder.

struct CadFolderCase {
    const char* label;
    size_t length;  // of the Location, a trailing backslash included
    bool trailingBackslash;
    bool found;
};

const CadFolderCase kCadFolderCases[] = {
    {"Longest", 189, false, true},
    {"LongestWithTrailingBackslash", 190, true, true},
    {"OneTooLong", 190, false, false},
};

class LongCadFolder : public ::testing::TestWithParam<CadFolderCase> {
protected:
    void SetUp() override {
        const CadFolderCase& c = GetParam();
        std::string folder = suite_.root() + "\\";
        folder.append(c.length - folder.size() - (c.trailingBackslash ? 1 : 0), 'c');
        profile_.key = "Largo";
        profile_.name = "ZWCAD 2018 [Largo]";
        profile_.folder = folder;
        profile_.exePath = folder + "\\ZWCAD.exe";
        const std::string location = folder + (c.trailingBackslash ? "\\" : "");
        ASSERT_EQ(c.length, location.size());
        ASSERT_TRUE(testfs::Copy(std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\stub_zwcad.exe",
                                 profile_.exePath));
        ASSERT_TRUE(
            testreg::SetString(HKEY_LOCAL_MACHINE, profile_.regKey(), "Location", location));
        ASSERT_TRUE(suite_.LockForAdministrators(profile_));
        ASSERT_TRUE(suite_.ok());
    }

    e2e::Suite suite_;
    e2e::Profile profile_;
};

TEST_P(LongCadFolder, IsEitherFullyReadyOrNotACad) {
    LauncherRun run(suite_, LauncherRun::As::Administrator);
    if (GetParam().found) {
        ExpectFullyReadyAndStarted(run, profile_, suite_.bin(), suite_.workDir());
        return;
    }
    ASSERT_TRUE(run.started());
    (void)ReadAndCloseTheBox(run, kNoCad);
    ExpectNothingTouched(profile_);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongCadFolder, ::testing::ValuesIn(kCadFolderCases),
                         testcase::ByLabel());

// ---------------------------------------------------------------------------
// A launcher started from a share, "\\server\share\bin\...". Wine names it
// "UNC\server\share\bin\..." (the share's form without its leading
// backslashes), a path from which none of its files would be found: every
// copy had nothing to copy, the profile counted as ready and ZWCAD started
// without the add-on. Wine serves a share from the prefix's
// dosdevices\unc\<server>\<share> folder.

bool RunningUnderWine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// The share's folder in the prefix, made for the test and gone after it.
class ScopedShare {
public:
    ScopedShare() {
        unc_ = std::string(ONDREL_TEST_BIN_DIR) + "\\wineprefix\\dosdevices\\unc";
        madeUnc_ = !testfs::Exists(unc_);
    }
    ~ScopedShare() {
        (void)testfs::RemoveTree(server());
        if (madeUnc_) {
            RemoveDirectoryA(unc_.c_str());
        }
    }
    ScopedShare(const ScopedShare&) = delete;
    ScopedShare& operator=(const ScopedShare&) = delete;

    // Where the share's files lie, and how a program names them.
    std::string folder() const { return server() + "\\recurso"; }
    static std::string Name() { return "\\\\ondrelsrv\\recurso"; }

private:
    std::string server() const { return unc_ + "\\ondrelsrv"; }
    std::string unc_;
    bool madeUnc_ = false;
};

TEST(LauncherOnAShare, NamedWithoutTheSharesFormItSaysSoAndTouchesNothing) {
    if (!RunningUnderWine()) {
        GTEST_SKIP() << "the share is served from a Wine prefix's dosdevices folder";
    }
    e2e::Suite suite;
    e2e::Profile profile = suite.AddProfile("Default");
    ASSERT_TRUE(suite.LockForAdministrators(profile));
    ASSERT_TRUE(suite.ok());
    ScopedShare share;
    std::vector<std::string> files = {"bin\\" + kExe, "bin\\Menu7.dll",
                                      std::string("dotnet\\") + suitefacts::kHostConfig};
    for (const std::string file : suitefacts::kRuntimeFiles) {
        files.push_back("dotnet\\" + file);
    }
    for (const std::string& file : files) {
        ASSERT_TRUE(testfs::Copy(suite.root() + "\\" + file, share.folder() + "\\" + file));
    }

    LauncherRun run(suite, LauncherRun::As::Administrator,
                    testwide::Widen(ScopedShare::Name() + "\\bin\\" + kExe));
    ASSERT_TRUE(run.started());
    std::string message = ReadAndCloseTheBox(run, kFolderTrouble);
    EXPECT_NE(std::string::npos, message.find("no es una ruta completa")) << message;
    EXPECT_NE(std::string::npos, message.find("ondrelsrv\\recurso\\bin")) << message;
    ExpectNothingTouched(profile);
}

}  // namespace
