// What an administrator finds in the user's lanzador.log after a start, and
// that a log that cannot be written changes nothing the launcher does.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/e2e/ui_probe.h"
#include "tests/support/launcher_log.h"
#include "test_paths.h"

namespace {

using testcase::operator<<;

using e2e::LauncherRun;

// Starts the real launcher against a temporary suite with a ZWCAD profile and compares the text of
// its log lines with the lines the run should leave. A run goes to its end first, through the
// chooser if it opens one, and then the log is read by process id, so lines of other processes do
// not count. Where the order of events matters the lines are checked as a sequence with gaps
// allowed; elsewhere it is enough that a line occurs. The cases with a blocked log reuse the same
// set-up but judge the launcher by files, registry and started programs.
const char* const kBuildLine = ONDREL_BUILD_IS_32BIT ? "32-bit build" : "64-bit build";

// "ondrel_launcher" or "ondrel_launcher32": the build's program, without ".exe".
std::string BuildName() {
    std::string name = ONDREL_LAUNCHER_EXE_NAME;
    return name.substr(0, name.size() - 4);
}

// Where `wanted` first occurs among `texts` from `from` on, or -1.
int IndexOf(const std::vector<std::string>& texts, const std::string& wanted, size_t from = 0) {
    // A `from` equal to the size is normal, as InOrder passes it after matching the last line; the
    // loop then does nothing and the result is -1.
    for (size_t i = from; i < texts.size(); ++i) {
        // The whole text must match, including the two leading spaces of the detail lines.
        if (texts[i] == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Starts every text on a new line, so the list can follow the colon of a failure message directly.
std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) {
        all += "\n  " + text;
    }
    return all;
}

// `wanted` all occur in `texts`, in this order.
::testing::AssertionResult InOrder(const std::vector<std::string>& texts,
                                   const std::vector<std::string>& wanted) {
    size_t from = 0;
    for (const std::string& line : wanted) {
        int at = IndexOf(texts, line, from);
        if (at < 0) {
            // The first missing line ends the check. With `from` above 0 the line may still be in
            // the log, but too early.
            return ::testing::AssertionFailure()
                   << "no line \"" << line << "\" in the log"
                   << (from > 0 ? " after the lines before it" : "") << ":" << Joined(texts);
        }
        // One past the match, so a line wanted twice must occur twice: after a match at index 3
        // the search goes on at 4. Taking the earliest match leaves the most lines for the rest.
        from = static_cast<size_t>(at) + 1;
    }
    return ::testing::AssertionSuccess();
}

class LauncherLog : public ::testing::Test {
protected:
    void SetUp() override {
        profile_ = suite_.AddProfile("Default");
        // Only administrators may write it, as on a real machine.
        ASSERT_TRUE(suite_.LockForAdministrators(profile_));
        ASSERT_TRUE(suite_.ok());
    }

    // What the launcher's process wrote, once it has ended.
    std::vector<std::string> RunToEnd(LauncherRun::As as) {
        LauncherRun run(suite_, as);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(run.WaitForExit()) << "the launcher is still running";
        return testlog::TextsOf(run.pid());
    }

    // The chooser that a profile which is not ready brings up, closed again;
    // what the process wrote.
    std::vector<std::string> RunThroughChooser(LauncherRun::As as) {
        LauncherRun run(suite_, as);
        HWND chooser = run.WaitForWindow();
        EXPECT_TRUE(e2e::IsChooser(chooser)) << "the launcher did not open its chooser";
        // The EXPECT above does not stop the function, so a window that never came has to be
        // skipped here.
        if (chooser != nullptr) {
            EXPECT_TRUE(e2e::PressEscape(chooser));
        }
        EXPECT_TRUE(run.WaitForExit());
        return testlog::TextsOf(run.pid());
    }

    std::string Quoted() const { return "\"" + profile_.name + "\""; }

    e2e::Suite suite_;
    e2e::Profile profile_;
};

TEST_F(LauncherLog, SilentStartNamesTheLauncherTheProfileAndWhatItStarted) {
    std::vector<std::string> texts = RunToEnd(LauncherRun::As::Administrator);
    ASSERT_EQ(1u, profile_.WaitForStarts(1).size());

    // The launcher's preparation comes before its decision here; a start that ends in the chooser
    // is expected to log a preparation after it.
    EXPECT_TRUE(InOrder(
        texts,
        {"start: " + BuildName() + " " + suitefacts::kFileVersion + ", " + kBuildLine +
             (ONDREL_BUILD_IS_32BIT ? " on 64-bit Windows" : ""),
         "folder: " + suite_.bin(), "profiles found: 1",
         "profile " + Quoted() + ": folder " + profile_.folder + ", key HKLM\\" +
             profile_.regKey() +
             (ONDREL_BUILD_IS_32BIT ? " (32-bit registry view)" : " (64-bit registry view)"),
         "preparing " + Quoted(), Quoted() + " is ready", "decision: silent start of " + Quoted(),
         "started " + Quoted() + ": " + profile_.exePath}));
    // A first start registers and copies; the log says so.
    EXPECT_LE(0, IndexOf(texts, "  registration: wrote HKLM\\" + profile_.entryKey() +
                                    ", LOADER = " + suite_.menuModule()));
    // Compared as text, so the path must keep its "bin\..\dotnet" form; a shortened path to the
    // same file would not match.
    EXPECT_LE(0, IndexOf(texts, "  runtime file: copied " + suite_.root() +
                                    "\\bin\\..\\dotnet\\WMSOndrel7.dll to " + profile_.folder +
                                    "\\WMSOndrel7.dll"));
    EXPECT_LE(0, IndexOf(texts,
                         "elevated: yes (Administrators group enabled, token elevation "
                         "full)"))
        << Joined(texts);
}

TEST_F(LauncherLog, ARuntimeFileHeldOpenIsNamedWithTheSharingError) {
    ASSERT_TRUE(suite_.RegisterForUser(profile_));
    // A stale copy that another program holds open without sharing writes.
    const std::string held = profile_.folder + "\\WMSOndrel7.dll";
    ASSERT_TRUE(testfs::WriteFile(held, "an older WMSOndrel7.dll"));
    // Stays in scope to the end of the test, so the file is still held while the launcher runs.
    testfs::HeldOpen inUse(held);
    ASSERT_TRUE(inUse.ok());

    std::vector<std::string> texts = RunThroughChooser(LauncherRun::As::Administrator);

    const std::string failure =
        "  runtime file: cannot write " + held + ": " + testlog::ErrorText(ERROR_SHARING_VIOLATION);
    // The search for "preparing" begins after the decision, so a preparation logged before the
    // chooser opened does not satisfy it.
    EXPECT_TRUE(
        InOrder(texts, {"decision: chooser, over 1 profile(s)", "preparing " + Quoted(), failure,
                        Quoted() + " is not ready", "chooser closed without running a profile"}));
    // The other files went in, and the log says which.
    EXPECT_LE(0, IndexOf(texts, "  runtime file: copied " + suite_.root() +
                                    "\\bin\\..\\dotnet\\puntosOndrel7.dll to " + profile_.folder +
                                    "\\puntosOndrel7.dll"));
}

TEST_F(LauncherLog, ADeniedRegistryWriteIsNamedWithItsError) {
    std::vector<std::string> texts = RunThroughChooser(LauncherRun::As::StandardUser);

    // The group is what keeps HKLM from a standard user; how the token
    // reports its elevation differs between systems.
    auto asStandardUser = [](const std::string& text) {
        // rfind with position 0 can match at the start only, which makes this a prefix test; the
        // rest of the line is left open.
        return text.rfind("elevated: no (Administrators group not enabled, ", 0) == 0;
    };
    EXPECT_EQ(1, std::count_if(texts.begin(), texts.end(), asStandardUser)) << Joined(texts);
    // Nothing registered the profile for this user beforehand, hence the "file not found" under
    // HKCU before the refused write to HKLM.
    EXPECT_TRUE(InOrder(texts, {"decision: chooser, over 1 profile(s)", "preparing " + Quoted(),
                                "  not listed for this user: HKCU\\" + profile_.entryKey() + ": " +
                                    testlog::ErrorText(ERROR_FILE_NOT_FOUND),
                                "  registration: cannot open HKLM\\" + profile_.regKey() +
                                    " for writing: " + testlog::ErrorText(ERROR_ACCESS_DENIED),
                                Quoted() + " is not ready"}));
}

TEST_F(LauncherLog, AProfileLeftOutSaysWhy) {
    // A second profile whose folder has lost its ZWCAD.exe.
    e2e::Profile gone = suite_.AddProfile("Gone");
    // Asked again because SetUp asked before this second profile was added.
    ASSERT_TRUE(suite_.ok());
    // The profile's registry key stays, so the launcher still meets the profile and has to give a
    // reason for leaving it out. The count in the log is then 1, not 2.
    ASSERT_TRUE(DeleteFileA(gone.exePath.c_str()));

    std::vector<std::string> texts = RunToEnd(LauncherRun::As::Administrator);
    ASSERT_EQ(1u, profile_.WaitForStarts(1).size());

    EXPECT_TRUE(InOrder(texts, {"profile key \"Gone\" skipped: no " + gone.exePath,
                                "profiles found: 1", "decision: silent start of " + Quoted()}));
}

TEST_F(LauncherLog, AFullLogIsKeptAsTheOneBeforeAndTheStartGoesIntoANewOne) {
    std::string earlier = "\xEF\xBB\xBF";
    // The 3-byte mark and 4680 lines of 56 bytes make 262083 bytes, 61 short of 256 KiB. The test
    // expects the launcher to take that as full and to put its whole start elsewhere.
    while (earlier.size() < 256 * 1024 - 100) {
        earlier += "2024-01-01 00:00:00.000 [1] a line of an earlier start\r\n";
    }
    ASSERT_TRUE(testfs::WriteFile(testlog::File(), earlier));

    LauncherRun run(suite_, LauncherRun::As::Administrator);
    ASSERT_TRUE(run.WaitForExit());
    ASSERT_EQ(1u, profile_.WaitForStarts(1).size());

    std::string kept;
    ASSERT_TRUE(testfs::ReadFile(testlog::KeptFile(), kept));
    // Compared inside EXPECT_TRUE so that a failure prints the size and not two texts of a quarter
    // of a megabyte.
    EXPECT_TRUE(kept == earlier) << "lanzador.log.1 holds " << kept.size() << " bytes";
    std::vector<std::string> lines = testlog::Lines();
    // Without a line the loop below would pass unnoticed and back() would be undefined.
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_EQ(run.pid(), testlog::ProcessOf(line)) << line;
    }
    EXPECT_EQ("started " + Quoted() + ": " + profile_.exePath, testlog::TextOf(lines.back()));
}

// Ways the log cannot be written. None may change what the launcher does.
using testlog::Obstacle;

struct ObstacleCase {
    const char* label;
    Obstacle obstacle;
};

// WithParamInterface adds just the parameter; TestWithParam would bring in a second
// ::testing::Test beside the one LauncherLog already has.
class UnwritableLog : public LauncherLog, public ::testing::WithParamInterface<ObstacleCase> {};

TEST_P(UnwritableLog, LeavesTheSilentStartAsItIs) {
    // Declared out here so that a file held open as the obstacle stays held during the run.
    std::unique_ptr<testfs::HeldOpen> held;
    ASSERT_TRUE(testlog::PutInTheWay(GetParam().obstacle, "\xEF\xBB\xBF", held));

    LauncherRun run(suite_, LauncherRun::As::Administrator);
    ASSERT_TRUE(e2e::StartedSilently(run, profile_, suite_.workDir()));
    EXPECT_TRUE(e2e::HoldsRuntimeFiles(profile_));
    EXPECT_TRUE(e2e::HoldsText(HKEY_LOCAL_MACHINE, profile_.entryKey(), "LOADER",
                               suite_.menuModule(), 0, true));
    EXPECT_TRUE(e2e::HoldsText(HKEY_CURRENT_USER, suitefacts::kChoiceV7, "CAD", profile_.name));

    // Lets go of the file before the log is read; for an obstacle that holds nothing open the
    // pointer is empty and this does nothing.
    held.reset();
    EXPECT_TRUE(testlog::TextsOf(run.pid()).empty()) << "the launcher's lines got through";
    // The obstacle must not be moved aside as if it were a full log.
    EXPECT_FALSE(testfs::Exists(testlog::KeptFile()));
}

// The labels become part of the test names, so they must be unique and hold nothing but letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Obstacles, UnwritableLog,
    ::testing::Values(ObstacleCase{"AFileWhereItsFolderGoes", Obstacle::FileForFolder},
                      ObstacleCase{"AFolderWhereTheFileGoes", Obstacle::FolderForFile},
                      ObstacleCase{"HeldOpenByAProgramThatSharesOnlyReading",
                                   Obstacle::HeldByAnotherProgram}),
    testcase::ByLabel());

}  // namespace
