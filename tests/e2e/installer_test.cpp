// The suite's Windows Installer package, made from docs/ondrel_deploy.wxi,
// as an administrator's msiexec installs, repairs and uninstalls it: the
// deployment tool's runs make the machine ready and leave it as it was,
// and an install or an uninstall that fails is rolled back to a machine
// that is right (the installed suite ready, or no suite and no trace).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/scoped.h"
#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/launcher_log.h"
#include "tests/support/wide_names.h"
#include "test_paths.h"

namespace {

using e2e::LauncherRun;
using e2e::Profile;

constexpr DWORD kInstallerMs = 60000;

std::string Environment(const char* name) {
    char value[MAX_PATH];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

std::string Package() {
    return std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\installer\\ondrel_suite.msi";
}

// Where the package puts the suite: the Program Files of its bitness, which
// is this build's own %ProgramFiles%.
std::string MakerFolder() {
    return Environment("ProgramFiles") + "\\Brassel";
}
std::string InstalledBin() {
    return MakerFolder() + "\\Ondrel v7\\bin";
}
std::string InstalledTool() {
    return InstalledBin() + "\\" + ONDREL_DEPLOY_EXE_NAME;
}

std::string MachineLog() {
    return Environment("ProgramData") + "\\" + suitefacts::kDeployLogFolder + "\\" +
           suitefacts::kDeployLogName;
}

// One run of the tool, as its log tells it.
struct ToolRun {
    std::string verb;  // the first argument
    long exitCode = -1;
};

// The runs in the machine's log, in the order they began.
std::vector<ToolRun> RunsInMachineLog() {
    std::vector<ToolRun> runs;
    const std::vector<std::string> lines = testlog::Lines(MachineLog());
    std::vector<unsigned long> pids;
    for (const std::string& line : lines) {
        const std::string text = testlog::TextOf(line);
        const unsigned long pid = testlog::ProcessOf(line);
        const std::string commandLine = "command line: ";
        if (text.rfind(commandLine, 0) == 0) {
            std::string tail = e2e::TailOf(text.substr(commandLine.size()));
            runs.push_back({tail.substr(0, tail.find(' ')), -1});
            pids.push_back(pid);
        } else if (text.rfind("exit code ", 0) == 0 && !pids.empty() && pids.back() == pid) {
            runs.back().exitCode = atol(text.c_str() + 10);
        }
    }
    return runs;
}

std::string Describe(const std::vector<ToolRun>& runs) {
    std::string text;
    for (const ToolRun& run : runs) {
        text += (text.empty() ? "" : ", ") + run.verb + " " + std::to_string(run.exitCode);
    }
    return "the tool's runs: " + (text.empty() ? "none" : text);
}

class InstallerPackage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testfs::Exists(Package()))
            << "no package at " << Package()
            << ": wixl, msibuild and msiinfo (msitools) make it; bash tools/bootstrap.sh "
               "installs them";
        ASSERT_FALSE(testfs::Exists(MakerFolder())) << "a suite is installed already";
        ASSERT_TRUE(testfs::RemoveTree(MachineLog()));
        profile_ = suite_.AddProfile("Default");
        // The profile loads another application already, as a profile in use does.
        ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE,
                                       profile_.regKey() + "\\Applications\\Otra aplicacion",
                                       "LOADER", "C:\\Otra\\otra.dll"));
        ASSERT_TRUE(suite_.ok());
        ASSERT_TRUE(suite_.LockForAdministrators(profile_));
        before_ = Machine();
    }

    void TearDown() override {
        if (held_ != nullptr) {
            FreeLibrary(held_);
        }
        // An install that a failed case left behind goes, and what Wine's
        // installer leaves of the folders with it.
        if (testfs::Exists(InstalledTool())) {
            (void)Msiexec("/x");
        }
        (void)testfs::RemoveTree(MakerFolder());
        (void)testfs::RemoveTree(Environment("ProgramData") + "\\" + suitefacts::kDeployLogTop);
    }

    // msiexec ACTION PACKAGE /qn EXTRA, with its log in the suite's folder
    // for a failure's message; its exit code, or -1. Its standard handles
    // are NUL: Wine's desktop process, which the installer may be the first
    // to need, inherits them and outlives the test.
    long Msiexec(const std::string& action, const std::string& extra = std::string()) const {
        SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
        unique_hfile nul(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                     OPEN_EXISTING, 0, nullptr));
        testproc::Started started = testproc::StartWithStdHandles(
            "msiexec.exe " + action + " \"" + Package() + "\" /qn /l*v \"" + MsiexecLog() + "\"" +
                (extra.empty() ? "" : " " + extra),
            std::string(), false, nul.get(), nul.get(), nul.get());
        DWORD code = 0;
        return testproc::WaitAndClose(started, kInstallerMs, &code) ? static_cast<long>(code) : -1;
    }

    std::string MsiexecLog() const { return suite_.root() + "\\msiexec.log"; }

    // The tool's runs and what the installer's log says of the suite's
    // actions, for a failure's message.
    std::string Said() const {
        std::string said = Describe(RunsInMachineLog()) + "\nmsiexec's log:";
        std::string log;
        (void)testfs::ReadFile(MsiexecLog(), log);
        for (const std::string& line : testfs::SplitLines(log)) {
            if (line.find("Ondrel") != std::string::npos || line.find("Test") != std::string::npos ||
                line.find("rror") != std::string::npos) {
                said += "\n  " + line;
            }
        }
        return said;
    }

    // The installed tool's check, logging apart from the installer's runs.
    long Check() const {
        return testproc::Run("\"" + InstalledTool() + "\" check --log \"" + suite_.deployLog() + "\"",
                             kInstallerMs);
    }

    // The profile's keys and values and its ZWCAD folder's files.
    std::string Machine() const {
        return e2e::RegistrySnapshot(HKEY_LOCAL_MACHINE, profile_.regKey()) + "\n" +
               e2e::FolderSnapshot(profile_.folder);
    }

    e2e::Suite suite_;
    Profile profile_;
    std::string before_;
    HMODULE held_ = nullptr;
};

TEST_F(InstallerPackage, InstallMakesTheMachineReadyAndUninstallLeavesItAsBefore) {
    ASSERT_EQ(0, Msiexec("/i")) << Said();
    EXPECT_EQ(static_cast<long>(suitefacts::kDeployDone), Check()) << Said();

    // A standard user's start finds nothing to write: no window, ZWCAD started.
    LauncherRun run(suite_, LauncherRun::As::StandardUser,
                    testwide::Widen(InstalledBin() + "\\" + ONDREL_LAUNCHER_EXE_NAME));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_TRUE(run.windowsSeen().empty()) << "it showed \"" << run.windowsSeen().front() << "\"";
    EXPECT_EQ(1u, profile_.WaitForStarts(1).size());
    // The stub's record of the start is the test's, not the machine's.
    ASSERT_TRUE(testfs::RemoveTree(profile_.folder + "\\started.log"));

    ASSERT_EQ(0, Msiexec("/x")) << Said();
    EXPECT_FALSE(testfs::Exists(InstalledTool()));
    EXPECT_EQ(before_, Machine()) << Said();
    const std::vector<ToolRun> runs = RunsInMachineLog();
    ASSERT_EQ(2u, runs.size()) << Describe(runs);
    EXPECT_EQ("prepare", runs[0].verb);
    EXPECT_EQ("remove", runs[1].verb);
}

// A repair puts back what went missing in ZWCAD's folder.
TEST_F(InstallerPackage, RepairMakesTheMachineReadyAgain) {
    ASSERT_EQ(0, Msiexec("/i")) << Said();
    ASSERT_TRUE(testfs::RemoveTree(profile_.folder + "\\WMSOndrel7.dll"));
    ASSERT_EQ(static_cast<long>(suitefacts::kDeployFailed), Check());
    ASSERT_EQ(0, Msiexec("/fa")) << Said();
    EXPECT_EQ(static_cast<long>(suitefacts::kDeployDone), Check()) << Said();
}

// ZWCAD holds a runtime library: remove fails after it has deleted the
// entry, the uninstall fails, and its rollback prepares the machine again,
// so the suite that stays installed is ready. Once ZWCAD has let go, the
// uninstall goes through.
TEST_F(InstallerPackage, UninstallWhileALibraryIsHeldIsRolledBackToAReadyMachine) {
    ASSERT_EQ(0, Msiexec("/i")) << Said();
    held_ = LoadLibraryA((profile_.folder + "\\WMSOndrel7.dll").c_str());
    ASSERT_NE(nullptr, held_) << "error " << GetLastError();

    EXPECT_NE(0, Msiexec("/x")) << Said();
    EXPECT_TRUE(testfs::Exists(InstalledTool())) << "the suite stays installed";
    EXPECT_EQ(static_cast<long>(suitefacts::kDeployDone), Check()) << Said();
    std::vector<ToolRun> runs = RunsInMachineLog();
    ASSERT_EQ(3u, runs.size()) << Describe(runs);
    EXPECT_EQ("remove", runs[1].verb) << Describe(runs);
    EXPECT_NE(0, runs[1].exitCode) << Describe(runs);
    EXPECT_EQ("prepare", runs[2].verb) << Describe(runs);
    EXPECT_EQ(0, runs[2].exitCode) << Describe(runs);

    FreeLibrary(held_);
    held_ = nullptr;
    ASSERT_EQ(0, Msiexec("/x")) << Said();
    EXPECT_EQ(before_, Machine()) << Said();
}

// A step after prepare fails: the install's rollback removes what prepare
// did, and the machine is as it was, with no suite.
TEST_F(InstallerPackage, InstallThatFailsAfterPrepareLeavesTheMachineAsBefore) {
    EXPECT_NE(0, Msiexec("/i", "ONDREL_TEST_FAILURE=1")) << Said();
    EXPECT_FALSE(testfs::Exists(InstalledTool())) << "the suite is not installed";
    EXPECT_EQ(before_, Machine()) << Said();
    const std::vector<ToolRun> runs = RunsInMachineLog();
    ASSERT_EQ(3u, runs.size()) << Describe(runs);
    EXPECT_EQ("prepare", runs[0].verb) << Describe(runs);
    EXPECT_EQ(0, runs[0].exitCode) << Describe(runs);
    EXPECT_EQ("fail-for-the-test", runs[1].verb) << Describe(runs);
    EXPECT_EQ("remove", runs[2].verb) << Describe(runs);
    EXPECT_EQ(0, runs[2].exitCode) << Describe(runs);
}

}  // namespace
