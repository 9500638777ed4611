// The suite's Windows Installer package, made from docs/ondrel_deploy.wxi,
// as an administrator's msiexec installs, repairs and uninstalls it: the
// deployment tool's runs make the machine ready and leave it as it was,
// and an install or an uninstall that fails is rolled back to a machine
// that is right (the installed suite ready, or no suite and no trace).
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which they need.
#include <msi.h>
#include <msiquery.h>

#include <cstdlib>
#include <map>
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

// The suite's first version, and the update that follows it.
std::string Package(const char* name = "ondrel_suite") {
    return std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\installer\\" + name + ".msi";
}
std::string Update() {
    return Package("ondrel_suite_update");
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

struct MsiTraits {
    static MSIHANDLE Empty() { return 0; }
    static void Close(MSIHANDLE handle) { MsiCloseHandle(handle); }
};
using unique_msi = unique_any<MSIHANDLE, MsiTraits>;

// A custom action as the package holds it, with its place in the install's
// sequence (0: not in it).
struct PackagedAction {
    long type = -1;
    std::string source;
    std::string target;
    int sequence = 0;
};

std::string Field(MSIHANDLE record, UINT field) {
    char text[256];
    DWORD length = sizeof(text);
    return MsiRecordGetStringA(record, field, text, &length) == ERROR_SUCCESS
               ? std::string(text, length)
               : std::string();
}

// Each row of `query` on the package, as its fields' texts.
std::vector<std::vector<std::string>> Rows(const std::string& package, const char* query,
                                           UINT fields) {
    std::vector<std::vector<std::string>> rows;
    unique_msi database, view;
    if (MsiOpenDatabaseA(package.c_str(), MSIDBOPEN_READONLY, database.put()) != ERROR_SUCCESS ||
        MsiDatabaseOpenViewA(database.get(), query, view.put()) != ERROR_SUCCESS ||
        MsiViewExecute(view.get(), 0) != ERROR_SUCCESS) {
        return rows;
    }
    unique_msi record;
    while (MsiViewFetch(view.get(), record.put()) == ERROR_SUCCESS) {
        std::vector<std::string> row;
        for (UINT field = 1; field <= fields; ++field) {
            row.push_back(Field(record.get(), field));
        }
        rows.push_back(row);
    }
    return rows;
}

std::map<std::string, PackagedAction> ActionsOf(const std::string& package) {
    std::map<std::string, PackagedAction> actions;
    for (const auto& row :
         Rows(package, "SELECT `Action`, `Type`, `Source`, `Target` FROM `CustomAction`", 4)) {
        actions[row[0]] = {atol(row[1].c_str()), row[2], row[3], 0};
    }
    for (const auto& row :
         Rows(package, "SELECT `Action`, `Sequence` FROM `InstallExecuteSequence`", 2)) {
        actions[row[0]].sequence = atoi(row[1].c_str());
    }
    return actions;
}

// Windows Installer counts the package's product as installed.
bool Installed(const std::string& package) {
    const auto rows =
        Rows(package, "SELECT `Value` FROM `Property` WHERE `Property` = 'ProductCode'", 1);
    return !rows.empty() && MsiQueryProductStateA(rows[0][0].c_str()) == INSTALLSTATE_DEFAULT;
}

class InstallerPackage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testfs::Exists(Package()) && testfs::Exists(Update()))
            << "no packages at " << Package() << " and " << Update()
            << ": wixl, msibuild and msiinfo (msitools) make it; bash tools/bootstrap.sh "
               "installs them";
        ASSERT_FALSE(Installed(Package()) || Installed(Update())) << "a suite is installed already";
        ASSERT_FALSE(testfs::Exists(MakerFolder())) << MakerFolder() << " is there already";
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
        held_.reset();
        // An install that a failed case left behind goes, and what Wine's
        // installer leaves of the folders with it. One whose tool is gone
        // can only go without its remove.
        for (const std::string& package : {Package(), Update()}) {
            if (Installed(package)) {
                (void)Msiexec("/x", "", package);
            }
            if (Installed(package)) {
                (void)Msiexec("/x", "ONDREL_NO_REMOVE=1", package);
            }
        }
        (void)testfs::RemoveTree(MakerFolder());
        (void)testfs::RemoveTree(Environment("ProgramData") + "\\" + suitefacts::kDeployLogTop);
    }

    // msiexec ACTION PACKAGE /qn EXTRA, with its log in the suite's folder
    // for a failure's message; its exit code, or -1. Its standard handles
    // are NUL: Wine's desktop process, which the installer may be the first
    // to need, inherits them and outlives the test.
    long Msiexec(const std::string& action, const std::string& extra = std::string(),
                 const std::string& package = Package()) const {
        SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
        unique_hfile nul(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                     OPEN_EXISTING, 0, nullptr));
        testproc::Started started = testproc::StartWithStdHandles(
            "msiexec.exe " + action + " \"" + package + "\" /qn /l*v \"" + MsiexecLog() + "\"" +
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
            if (line.find("Ondrel") != std::string::npos ||
                line.find("Test") != std::string::npos || line.find("rror") != std::string::npos) {
                said += "\n  " + line;
            }
        }
        return said;
    }

    // The installed tool's check, logging apart from the installer's runs.
    long Check() const {
        return testproc::Run(
            "\"" + InstalledTool() + "\" check --log \"" + suite_.deployLog() + "\"", kInstallerMs);
    }

    // The profile's keys and values and its ZWCAD folder's files.
    std::string Machine() const {
        return e2e::RegistrySnapshot(HKEY_LOCAL_MACHINE, profile_.regKey()) + "\n" +
               e2e::FolderSnapshot(profile_.folder);
    }

    e2e::Suite suite_;
    Profile profile_;
    std::string before_;
    unique_hmodule held_;  // a runtime library, loaded as ZWCAD loads it
};

TEST_F(InstallerPackage, InstallMakesTheMachineReadyAndUninstallLeavesItAsBefore) {
    ASSERT_EQ(0, Msiexec("/i")) << Said();
    EXPECT_EQ(static_cast<long>(suitefacts::kDeployDone), Check()) << Said();

    // A standard user's start finds nothing to write: no window, ZWCAD started.
    LauncherRun run(suite_, LauncherRun::As::StandardUser,
                    testwide::Widen(InstalledBin() + "\\" + ONDREL_LAUNCHER_EXE_NAME));
    ASSERT_TRUE(e2e::EndedWithoutAWindow(run));
    EXPECT_EQ(1u, profile_.WaitForStarts(1).size());
    // The stub's records of the start are the test's, not the machine's.
    ASSERT_TRUE(testfs::RemoveTree(profile_.folder + "\\started.log"));
    ASSERT_TRUE(testfs::RemoveTree(profile_.folder + "\\started_rights.log"));

    ASSERT_EQ(0, Msiexec("/x")) << Said();
    EXPECT_FALSE(Installed(Package()));
    EXPECT_FALSE(testfs::Exists(InstalledTool()));
    EXPECT_EQ(before_, Machine()) << Said();
    const std::vector<ToolRun> runs = RunsInMachineLog();
    ASSERT_EQ(2u, runs.size()) << Describe(runs);
    EXPECT_EQ("prepare", runs[0].verb);
    EXPECT_EQ("remove", runs[1].verb);
}

// A repair puts back what went missing in ZWCAD's folder. (Wine's msiexec
// takes /f only with a product code, so the repair is asked for by its
// properties.)
TEST_F(InstallerPackage, RepairMakesTheMachineReadyAgain) {
    ASSERT_EQ(0, Msiexec("/i")) << Said();
    ASSERT_TRUE(testfs::RemoveTree(profile_.folder + "\\WMSOndrel7.dll"));
    ASSERT_EQ(static_cast<long>(suitefacts::kDeployFailed), Check());
    ASSERT_EQ(0, Msiexec("/i", "REINSTALL=ALL REINSTALLMODE=vomus")) << Said();
    EXPECT_EQ(static_cast<long>(suitefacts::kDeployDone), Check()) << Said();
    const std::vector<ToolRun> runs = RunsInMachineLog();
    ASSERT_EQ(2u, runs.size()) << Describe(runs);
    EXPECT_EQ("prepare", runs[1].verb) << Describe(runs);
}

// An update replaces the last version, and the new version's prepare
// replaces the copies. Windows Installer tells the old version's removal
// that it is part of an upgrade (UPGRADINGPRODUCTCODE), which then leaves
// the entry alone; Wine's does not, so there remove runs before the new
// prepare: either way the new version's prepare comes last.
TEST_F(InstallerPackage, UpdateEndsReadyWithTheNewCopies) {
    ASSERT_EQ(0, Msiexec("/i")) << Said();
    ASSERT_EQ(0, Msiexec("/i", "", Update())) << Said();
    EXPECT_EQ(static_cast<long>(suitefacts::kDeployDone), Check()) << Said();
    std::string copy;
    ASSERT_TRUE(testfs::ReadFile(profile_.folder + "\\ejesOndrel7.dll", copy));
    EXPECT_NE(std::string::npos, copy.find("version 7.0.1")) << copy;
    const std::vector<ToolRun> runs = RunsInMachineLog();
    ASSERT_LE(2u, runs.size()) << Describe(runs);
    EXPECT_EQ("prepare", runs.back().verb) << Describe(runs);
    for (const ToolRun& run : runs) {
        EXPECT_EQ(0, run.exitCode) << Describe(runs);
    }

    ASSERT_EQ(0, Msiexec("/x", "", Update())) << Said();
    EXPECT_FALSE(testfs::Exists(InstalledTool()));
    EXPECT_EQ(before_, Machine()) << Said();
}

// A major upgrade on Windows does not run the old version's remove: the new
// version's files come over the old ones and its prepare over the old
// copies. Wine's installer runs the old version's remove all the same, so
// the upgrade is played here as Windows orders it: the update's files put
// in place as its package carries them (with their build time, before the
// copies the old prepare made, and the old files' size), then its prepare.
TEST_F(InstallerPackage, AnUpdateWithoutRemoveBetweenBringsTheNewBytes) {
    ASSERT_EQ(0, Msiexec("/i")) << Said();
    const std::string staged = std::string(ONDREL_TEST_BIN_DIR) +
                               "\\tests\\installer\\ondrel_suite_update.suite\\dotnet\\";
    const std::string installed = MakerFolder() + "\\Ondrel v7\\dotnet\\";
    const char* const files[] = {"ejesOndrel7.dll", "acad.exe.config", "zwcad.exe.config"};
    for (const char* file : files) {
        std::string oldCopy;
        std::string newFile;
        ASSERT_TRUE(testfs::ReadFile(profile_.folder + "\\" + file, oldCopy));
        ASSERT_TRUE(testfs::ReadFile(staged + file, newFile));
        ASSERT_EQ(oldCopy.size(), newFile.size()) << file;
        ASSERT_LT(testfs::ModificationTime(staged + file),
                  testfs::ModificationTime(profile_.folder + "\\" + file))
            << file;
        ASSERT_TRUE(CopyFileA((staged + file).c_str(), (installed + file).c_str(), FALSE)) << file;
    }
    const e2e::DeployResult before = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "check",
                                                    true, kInstallerMs, InstalledTool());
    EXPECT_EQ(suitefacts::kDeployFailed, before.exitCode) << e2e::Describe(before);
    for (const char* file : files) {
        EXPECT_NE(std::string::npos, before.err.find(file)) << e2e::Describe(before);
    }
    EXPECT_EQ(
        0, testproc::Run("\"" + InstalledTool() + "\" prepare --log \"" + suite_.deployLog() + "\"",
                         kInstallerMs));
    for (const char* file : files) {
        std::string copied;
        ASSERT_TRUE(testfs::ReadFile(profile_.folder + "\\" + file, copied));
        EXPECT_NE(std::string::npos, copied.find("version 7.0.1")) << file << ": " << copied;
    }
    EXPECT_EQ(static_cast<long>(suitefacts::kDeployDone), Check()) << Said();

    // The old version's uninstall now takes the new copies, which are the
    // suite's as installed, and the record of the host's configuration.
    ASSERT_EQ(0, Msiexec("/x")) << Said();
    EXPECT_EQ(before_, Machine()) << Said();
    EXPECT_EQ("(no key)", e2e::RegistrySnapshot(HKEY_LOCAL_MACHINE, suitefacts::kDeployRecord));
}

// Only ONDREL_NO_REMOVE=1 skips remove: any other value, 0 among them, is
// an uninstall that cleans up.
TEST_F(InstallerPackage, UninstallWithTheNoRemovePropertyAtZeroRunsRemove) {
    ASSERT_EQ(0, Msiexec("/i")) << Said();
    ASSERT_EQ(0, Msiexec("/x", "ONDREL_NO_REMOVE=0")) << Said();
    const std::vector<ToolRun> runs = RunsInMachineLog();
    ASSERT_EQ(2u, runs.size()) << Describe(runs);
    EXPECT_EQ("remove", runs[1].verb) << Describe(runs);
    EXPECT_EQ(before_, Machine()) << Said();
}

// ZWCAD holds a runtime library: remove fails after it has deleted the
// entry, the uninstall fails, and its rollback prepares the machine again,
// so the suite that stays installed is ready. Once ZWCAD has let go, the
// uninstall goes through.
TEST_F(InstallerPackage, UninstallWhileALibraryIsHeldIsRolledBackToAReadyMachine) {
    ASSERT_EQ(0, Msiexec("/i")) << Said();
    held_.reset(LoadLibraryA((profile_.folder + "\\WMSOndrel7.dll").c_str()));
    ASSERT_TRUE(held_) << "error " << GetLastError();

    EXPECT_NE(0, Msiexec("/x")) << Said();
    // The suite's files stay, and so does its registration on Windows;
    // Wine's rollback of an uninstall unpublishes the product all the same.
    EXPECT_TRUE(testfs::Exists(InstalledTool())) << "the suite stays installed";
    EXPECT_EQ(static_cast<long>(suitefacts::kDeployDone), Check()) << Said();
    std::vector<ToolRun> runs = RunsInMachineLog();
    ASSERT_EQ(3u, runs.size()) << Describe(runs);
    EXPECT_EQ("remove", runs[1].verb) << Describe(runs);
    EXPECT_NE(0, runs[1].exitCode) << Describe(runs);
    EXPECT_EQ("prepare", runs[2].verb) << Describe(runs);
    EXPECT_EQ(0, runs[2].exitCode) << Describe(runs);

    held_.reset();
    ASSERT_EQ(0, Msiexec("/x")) << Said();
    EXPECT_EQ(before_, Machine()) << Said();
}

// ZWCAD was uninstalled first: remove finds no profile and fails the
// uninstall, which says so instead of leaving the entry; the property
// that the note names lets the suite go.
TEST_F(InstallerPackage, UninstallAfterZwcadIsGoneNeedsItsProperty) {
    ASSERT_EQ(0, Msiexec("/i")) << Said();
    ASSERT_TRUE(testfs::RemoveTree(profile_.exePath));
    EXPECT_NE(0, Msiexec("/x")) << Said();
    EXPECT_TRUE(testfs::Exists(InstalledTool()));
    const std::vector<ToolRun> runs = RunsInMachineLog();
    ASSERT_LE(2u, runs.size()) << Describe(runs);
    EXPECT_EQ("remove", runs[1].verb) << Describe(runs);
    EXPECT_EQ(static_cast<long>(suitefacts::kDeployNoProfile), runs[1].exitCode) << Describe(runs);

    ASSERT_EQ(0, Msiexec("/x", "ONDREL_NO_REMOVE=1")) << Said();
    EXPECT_FALSE(Installed(Package()));
    EXPECT_FALSE(testfs::Exists(InstalledTool()));
}

// A step after prepare fails and the install is rolled back: the suite is
// not installed, and the rollback comes to the action that undoes prepare.
// Wine's rollback deletes the installed files before it runs that action,
// so the tool is gone by then and what prepare did stays; Windows runs a
// rollback strictly backwards, the action before the files (the order the
// next test reads from the package).
TEST_F(InstallerPackage, InstallThatFailsAfterPrepareIsRolledBack) {
    EXPECT_NE(0, Msiexec("/i", "ONDREL_TEST_FAILURE=1")) << Said();
    EXPECT_FALSE(Installed(Package())) << "the suite is not installed";
    EXPECT_FALSE(testfs::Exists(InstalledTool()));
    const std::vector<ToolRun> runs = RunsInMachineLog();
    ASSERT_EQ(2u, runs.size()) << Describe(runs);
    EXPECT_EQ("prepare", runs[0].verb) << Describe(runs);
    EXPECT_EQ("fail-for-the-test", runs[1].verb) << Describe(runs);
    std::string log;
    ASSERT_TRUE(testfs::ReadFile(MsiexecLog(), log));
    const size_t failed = log.rfind("TestFailureAfterPrepare");
    ASSERT_NE(std::string::npos, failed) << log;
    EXPECT_NE(std::string::npos, log.find("OndrelUndoPrepare", failed)) << Said();
}

// The package's actions, read back from it: each run of the tool is an
// executable installed with the suite, run from the installer's script
// without impersonation; each rollback action is sequenced just before
// the action it undoes, so that the script holds it when that action fails,
// and both run while the suite's files are in place.
TEST(InstallerPackageTables, EachRunOfTheToolHasItsRollbackJustBeforeIt) {
    constexpr long kInstalledExe = 18, kInScript = 0x400, kNoImpersonate = 0x800;
    constexpr long kRollback = 0x100, kUnchecked = 0x40;
    struct Case {
        const char* action;
        const char* verb;
        const char* undoneBy;  // the rollback action that undoes it
        const char* undoVerb;
    };
    const Case cases[] = {
        {"OndrelPrepare", "prepare", "OndrelUndoPrepare", "remove"},
        {"OndrelRemove", "remove", "OndrelUndoRemove", "prepare"},
    };
    std::map<std::string, PackagedAction> actions = ActionsOf(Package());
    const int installFiles = actions["InstallFiles"].sequence;
    const int removeFiles = actions["RemoveFiles"].sequence;
    ASSERT_LT(0, removeFiles);
    ASSERT_LT(removeFiles, installFiles);
    std::map<int, std::string> bySequence;
    for (const auto& entry : actions) {
        bySequence[entry.second.sequence] = entry.first;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const PackagedAction& action = actions[c.action];
        const PackagedAction& undo = actions[c.undoneBy];
        EXPECT_EQ(kInstalledExe | kInScript | kNoImpersonate, action.type);
        EXPECT_EQ(kInstalledExe | kInScript | kNoImpersonate | kRollback | kUnchecked, undo.type);
        EXPECT_EQ("OndrelDeployExe", action.source);
        EXPECT_EQ("OndrelDeployExe", undo.source);
        EXPECT_EQ(c.verb, action.target);
        EXPECT_EQ(c.undoVerb, undo.target);
        ASSERT_LT(0, undo.sequence);
        auto next = bySequence.upper_bound(undo.sequence);
        ASSERT_NE(bySequence.end(), next);
        EXPECT_EQ(c.action, next->second) << "right after " << c.undoneBy;
    }
    // prepare once the files are in place, remove while they still are.
    EXPECT_LT(installFiles, actions["OndrelUndoPrepare"].sequence);
    EXPECT_GT(removeFiles, actions["OndrelRemove"].sequence);
}

}  // namespace
