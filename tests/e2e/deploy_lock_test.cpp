// The CAD folders' locks as a privileged run of the tool meets them: held
// by a standard user who got there first, and taken by a launcher under
// another spelling of the same folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/deploy_fixture.h"
#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/test_runner.h"
#include "tests/support/wait.h"
#include "test_paths.h"

namespace {

using e2e::DeployResult;
using e2e::LauncherRun;
using e2e::Profile;

// The probe runs the launcher's own lock code in a process of its own.
std::string ProbeCommand(const std::string& verb, const std::vector<std::string>& arguments) {
    std::string line =
        "\"" + std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\prepare_probe.exe\" " + verb;
    for (const std::string& argument : arguments) {
        line += " \"" + argument + "\"";
    }
    return line;
}

// Probes that hold locks, ended (their locks left abandoned) when the
// object goes, on every path out of a test.
class Holders {
public:
    Holders() = default;
    Holders(const Holders&) = delete;
    Holders& operator=(const Holders&) = delete;
    ~Holders() {
        for (testproc::Started& started : started_) {
            TerminateProcess(started.process, 1);
            (void)testproc::WaitAndClose(started, 10000);
        }
    }
    void Add(const testproc::Started& started) { started_.push_back(started); }
    // The last one added is still running.
    HANDLE last() const { return started_.back().process; }

private:
    std::vector<testproc::Started> started_;
};

constexpr size_t kProfiles = 5;

class DeployLocks : public e2e::ManagedMachine, public ::testing::Test {
protected:
    void SetUp() override {
        for (size_t i = 0; i < kProfiles; ++i) {
            profiles_.push_back(suite_.AddProfile("Held" + std::to_string(i)));
            ASSERT_TRUE(suite_.LockForAdministrators(profiles_.back()));
        }
        ASSERT_TRUE(suite_.ok());
    }

    std::vector<Profile> profiles_;
};

// A standard user computes the lock names of every profile's folder and
// holds them all, for as long as they like. A privileged prepare (a Group
// Policy startup script) still ends by itself within 75 s, every profile
// ready: it waits a minute at most in all, or, where the system tells who
// made a lock, not at all for a lock a standard user made.
TEST_F(DeployLocks, FiveLocksAStandardUserHoldsHoldAPrivilegedPrepareUpAMinuteAtMost) {
    constexpr DWORD kRunBound = 75000;
    RaiseThisTestsTimeLimit(kRunBound + 60000);
    testfs::TempDir marks;
    Holders holders;
    for (size_t i = 0; i < profiles_.size(); ++i) {
        const std::string signal = marks / ("held " + std::to_string(i));
        const testproc::Started holder = testproc::StartAsStandardUser(
            ProbeCommand("lock", {profiles_[i].folder, "600000", signal}));
        ASSERT_TRUE(holder.ok);
        holders.Add(holder);
        ASSERT_TRUE(
            testwait::WaitUntil([&] { return testfs::Exists(signal); }, 20000, 10, holders.last()))
            << "the standard user's probe never held " << profiles_[i].folder;
    }
    DeployResult run =
        e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare", true, kRunBound);
    ASSERT_TRUE(run.ended) << "still preparing after " << kRunBound << " ms\n"
                           << e2e::Describe(run);
    EXPECT_EQ(suitefacts::kDeployDone, run.exitCode) << e2e::Describe(run);
    for (const Profile& profile : profiles_) {
        SCOPED_TRACE(profile.name);
        EXPECT_TRUE(e2e::HoldsRuntimeFiles(profile));
        EXPECT_TRUE(e2e::HoldsText(HKEY_LOCAL_MACHINE, profile.entryKey(), "LOADER",
                                   suite_.bin() + "\\" + suitefacts::kMenuModule));
        EXPECT_TRUE(e2e::HasLineFor(run, profile));
    }
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return text;
}

std::string Slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// A launcher preparing one folder under any of its spellings holds the
// tool's preparation of it off: the tool comes to the folder, touches
// nothing there until the launcher lets go, then prepares it.
TEST_F(DeployLocks, ALauncherHoldingAnySpellingOfTheFolderHoldsTheToolOff) {
    RaiseThisTestsTimeLimit(240000);
    const Profile& profile = profiles_.front();
    const std::string folder = profile.folder;
    const std::string name = folder.substr(folder.find_last_of('\\') + 1);
    struct Spelling {
        const char* label;
        std::string path;
    };
    const Spelling spellings[] = {
        {"\\\\?\\ before it", "\\\\?\\" + folder},
        {"\\\\.\\ before it", "\\\\.\\" + folder},
        {"a trailing dot", folder + "."},
        {"\\. after it", folder + "\\."},
        {"through ..", folder + "\\..\\" + name},
        {"slashes", Slashed(folder)},
        {"capitals", Upper(folder)},
    };
    const std::vector<std::string> before = testfs::Listing(folder);
    const std::string started = "preparing \"" + profile.name + "\"";
    for (const Spelling& spelling : spellings) {
        SCOPED_TRACE(spelling.label);
        testfs::TempDir marks;
        testproc::Started launcher =
            testproc::Start(ProbeCommand("lockorder", {spelling.path, marks.path()}));
        ASSERT_TRUE(launcher.ok);
        ASSERT_TRUE(testwait::WaitUntil([&] { return testfs::Exists(marks / "held"); }, 20000, 10,
                                        launcher.process));
        ASSERT_TRUE(testfs::RemoveTree(suite_.deployLog()));
        DeployResult run;
        std::thread preparation([&] {
            run = e2e::RunDeploy(suite_, LauncherRun::As::Administrator,
                                 "prepare --profile " + profile.key);
        });
        const bool arrived = testwait::WaitUntil(
            [&] {
                std::string log;
                return testfs::ReadFile(suite_.deployLog(), log) &&
                       log.find(started) != std::string::npos;
            },
            30000);
        const std::vector<std::string> whileHeld = testfs::Listing(folder);
        EXPECT_TRUE(testfs::WriteFile(marks / "let go", ""));
        preparation.join();
        DWORD held = 0;
        EXPECT_TRUE(testproc::WaitAndClose(launcher, 30000, &held));
        ASSERT_TRUE(arrived) << "the tool never came to the folder\n" << e2e::Describe(run);
        EXPECT_EQ(before, whileHeld) << "the tool wrote while the launcher held the folder";
        EXPECT_EQ(10u, held) << "the launcher did not hold the lock";
        EXPECT_EQ(suitefacts::kDeployDone, run.exitCode) << e2e::Describe(run);
        EXPECT_TRUE(e2e::HoldsRuntimeFiles(profile));
        // The next spelling finds the folder as it was, the entry aside.
        for (const std::string& file : testfs::Listing(folder)) {
            if (std::find(before.begin(), before.end(), file) == before.end()) {
                EXPECT_TRUE(testfs::RemoveTree(folder + "\\" + file)) << file;
            }
        }
    }
}

}  // namespace
