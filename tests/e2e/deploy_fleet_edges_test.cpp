// The deployment tool where a fleet meets it at its edges: ZWCAD left open
// with a runtime library loaded, an incomplete package, a first run killed
// mid-copy, a folder where a file belongs, an entry an administrator's
// script wrote in its own spelling. Each ends with the code a deployment
// system acts on truthfully, and nothing looks installed that is not.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "tests/support/debugged_run.h"
#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/deploy_fixture.h"
#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/wait.h"
#include "test_paths.h"

namespace {

using e2e::DeployResult;
using e2e::LauncherRun;
using e2e::Profile;

std::string TestProgram(const std::string& name) {
    return std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\" + name;
}

std::string Quote(const std::string& text) {
    return "\"" + text + "\"";
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class DeployAtTheEdges : public e2e::OneManagedProfile, public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Lay());
        folderBefore_ = e2e::FolderSnapshot(profile_.folder);
    }

    std::string InCad(const std::string& name) const { return profile_.folder + "\\" + name; }
    std::string InSuite(const std::string& name) const { return suite_.root() + "\\" + name; }

    bool EntryThere() const {
        return testreg::Get(HKEY_LOCAL_MACHINE, profile_.entryKey(), "LOADER").exists;
    }

    std::string folderBefore_;
};

// ZWCAD holding one of the suite's assemblies loaded, as a running
// program holds an image: its deletion is refused with "access denied".
class LibraryHolder {
public:
    LibraryHolder(const std::string& library, const std::string& readyFile) : ready_(readyFile) {
        run_ = testproc::Start(Quote(TestProgram("hold_library.exe")) + " " + Quote(library) + " " +
                               Quote(readyFile));
    }
    ~LibraryHolder() {
        DeleteFileA(ready_.c_str());
        (void)testproc::WaitAndClose(run_, 30000);
    }
    [[nodiscard]] bool WaitUntilLoaded() {
        return run_.ok &&
               testwait::WaitUntil([&] { return testfs::Exists(ready_); }, 20000, 20, run_.process);
    }
    // Lets the library go and ends; true when it did so by itself.
    [[nodiscard]] bool Release() {
        DWORD code = 1;
        return DeleteFileA(ready_.c_str()) && testproc::WaitAndClose(run_, 30000, &code) &&
               code == 0;
    }

private:
    std::string ready_;
    testproc::Started run_;
};

TEST_F(DeployAtTheEdges, RemoveWhileZwcadHoldsALoadedLibraryAsksForARetryAndTheRetryFinishes) {
    // The suite's WMSOndrel7.dll is a real library, so that it can be loaded.
    ASSERT_TRUE(testfs::Copy(TestProgram("held_runtime.dll"), InSuite("dotnet\\WMSOndrel7.dll")));
    DeployResult prepared = Deploy("prepare");
    ASSERT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);
    LibraryHolder zwcad(InCad("WMSOndrel7.dll"), suite_.root() + "\\loaded");
    ASSERT_TRUE(zwcad.WaitUntilLoaded());

    DeployResult run = Deploy("remove");
    EXPECT_EQ(suitefacts::kDeployFileInUse, run.exitCode) << e2e::Describe(run);
    EXPECT_FALSE(Contains(run.err, "administrator")) << e2e::Describe(run);
    EXPECT_TRUE(Contains(run.err, InCad("WMSOndrel7.dll"))) << e2e::Describe(run);
    EXPECT_TRUE(Contains(run.err, "retry after ZWCAD has ended")) << e2e::Describe(run);
    EXPECT_FALSE(EntryThere()) << "the entry goes first, so that ZWCAD no longer loads the add-on";
    EXPECT_TRUE(testfs::Exists(InCad("WMSOndrel7.dll")));
    EXPECT_FALSE(testfs::Exists(InCad("ejesOndrel7.dll"))) << "what nobody holds goes";

    ASSERT_TRUE(zwcad.Release());
    DeployResult retried = Deploy("remove");
    EXPECT_EQ(suitefacts::kDeployDone, retried.exitCode) << e2e::Describe(retried);
    EXPECT_EQ(folderBefore_, e2e::FolderSnapshot(profile_.folder));
    EXPECT_FALSE(EntryThere());
}

// An update of the suite meets the old copy loaded by a running ZWCAD:
// a retry, not a matter of rights, and no entry is touched meanwhile.
TEST_F(DeployAtTheEdges, AnUpdateWhileZwcadHoldsALoadedLibraryAsksForARetry) {
    const std::string image = TestProgram("held_runtime.dll");
    ASSERT_TRUE(testfs::Copy(image, InSuite("dotnet\\WMSOndrel7.dll")));
    DeployResult prepared = Deploy("prepare");
    ASSERT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);
    LibraryHolder zwcad(InCad("WMSOndrel7.dll"), suite_.root() + "\\loaded");
    ASSERT_TRUE(zwcad.WaitUntilLoaded());
    std::string next;
    ASSERT_TRUE(testfs::ReadFile(image, next));
    ASSERT_TRUE(testfs::WriteFile(InSuite("dotnet\\WMSOndrel7.dll"), next + "the next version"));

    DeployResult run = Deploy("prepare");
    EXPECT_EQ(suitefacts::kDeployFileInUse, run.exitCode) << e2e::Describe(run);
    EXPECT_FALSE(Contains(run.err, "administrator")) << e2e::Describe(run);
    EXPECT_TRUE(Contains(run.err, InCad("WMSOndrel7.dll"))) << e2e::Describe(run);

    ASSERT_TRUE(zwcad.Release());
    DeployResult retried = Deploy("prepare");
    EXPECT_EQ(suitefacts::kDeployDone, retried.exitCode) << e2e::Describe(retried);
    DeployResult ready = Deploy("check");
    EXPECT_EQ(suitefacts::kDeployDone, ready.exitCode) << e2e::Describe(ready);
}

// A read-only copy is not the tool's to delete, and no right mends that:
// 1, with the file named.
TEST_F(DeployAtTheEdges, ARemovalMeetingAReadOnlyCopyGivesOne) {
    DeployResult prepared = Deploy("prepare");
    ASSERT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);
    testfs::ScopedAttributes readOnly(InCad("proyectoOndrel7.dll"), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(readOnly.ok());
    DeployResult run = Deploy("remove");
    EXPECT_EQ(suitefacts::kDeployFailed, run.exitCode) << e2e::Describe(run);
    EXPECT_TRUE(Contains(run.err, InCad("proyectoOndrel7.dll") + ": the file is read-only"))
        << e2e::Describe(run);
    EXPECT_FALSE(Contains(run.err, "administrator")) << e2e::Describe(run);
}

// Every file a profile's preparation would copy must be in the package:
// one missing is named, nothing is written, and the code is 4.
TEST_F(DeployAtTheEdges, ASuiteWithoutOneOfItsFilesGivesFourForPrepareAndCheck) {
    struct Case {
        const char* label;
        const char* file;
    };
    const Case cases[] = {
        {"a runtime file", "dotnet\\WMSOndrel7.dll"},
        {"the host's configuration", "dotnet\\zwcad.exe.config"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes;
        ASSERT_TRUE(testfs::ReadFile(InSuite(c.file), bytes));
        ASSERT_TRUE(DeleteFileA(InSuite(c.file).c_str()));
        const std::string before = Machine();
        for (const char* verb : {"prepare", "check"}) {
            SCOPED_TRACE(verb);
            DeployResult run = Deploy(verb);
            EXPECT_EQ(suitefacts::kDeploySuiteIncomplete, run.exitCode) << e2e::Describe(run);
            EXPECT_EQ("", run.out);
            // Named as the suite's own folder names it, from bin\.
            const std::string named = "missing " + suite_.bin() + "\\..\\" + c.file;
            EXPECT_TRUE(Contains(run.err, named)) << e2e::Describe(run);
            std::string log;
            EXPECT_TRUE(testfs::ReadFile(suite_.deployLog(), log));
            EXPECT_TRUE(Contains(log, named));
            // The console and the log say it in the same words.
            const std::string said = "the suite is not complete beside this program: " + named;
            EXPECT_TRUE(Contains(run.err, said)) << e2e::Describe(run);
            EXPECT_TRUE(Contains(log, said)) << log;
        }
        EXPECT_EQ(before, Machine());
        ASSERT_TRUE(testfs::WriteFile(InSuite(c.file), bytes));
    }
}

// A first prepare that a deployment agent ends at its time limit in the
// middle of its first copy leaves nothing that ZWCAD would load.
TEST_F(DeployAtTheEdges, AFirstPrepareKilledMidCopyLeavesNoEntry) {
    ASSERT_TRUE(
        testfs::WriteFile(InSuite("dotnet\\ejesOndrel7.dll"), std::string(8 * 1024 * 1024, 'e')));
    bool killed = false;
    const testdbg::DebuggedRun run = testdbg::RunUnderDebugger(
        Quote(suite_.deployTool()) + " prepare --log " + Quote(suite_.deployLog()),
        suite_.workDir(), {{"kernelbase.dll", "MoveFileExA"}, {"kernel32.dll", "MoveFileExA"}},
        [&](HANDLE process, const testdbg::Stop&, ULONG_PTR) {
            // The first copy is written beside its place, not yet moved in.
            if (!killed) {
                killed = TerminateProcess(process, 9) != FALSE;
            }
        },
        60000);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(killed) << "the run never came to put a copy in place";
    EXPECT_FALSE(EntryThere()) << "an entry without its files";
    EXPECT_FALSE(testfs::Exists(InCad("ejesOndrel7.dll")));

    DeployResult checked = Deploy("check");
    EXPECT_EQ(suitefacts::kDeployFailed, checked.exitCode) << e2e::Describe(checked);
    EXPECT_EQ("", checked.out);
    DeployResult prepared = Deploy("prepare");
    EXPECT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);
    DeployResult ready = Deploy("check");
    EXPECT_EQ(suitefacts::kDeployDone, ready.exitCode) << e2e::Describe(ready);
    EXPECT_FALSE(testfs::Exists(InCad("ejesOndrel7.dll~"))) << "the cut-off copy stayed";
}

// A folder where a runtime file belongs is nothing rights can mend: 1,
// named (the first such, in the order the files are handled), and no
// entry, as the files are not all in place.
TEST_F(DeployAtTheEdges, AFolderAtARuntimeFilesNameGivesOneNotFive) {
    ASSERT_TRUE(testfs::MakeDirs(InCad("puntosOndrel7.dll")));
    ASSERT_TRUE(testfs::MakeDirs(InCad("WMSOndrel7.dll")));
    DeployResult run = Deploy("prepare");
    EXPECT_EQ(suitefacts::kDeployFailed, run.exitCode) << e2e::Describe(run);
    EXPECT_FALSE(Contains(run.err, "administrator")) << e2e::Describe(run);
    EXPECT_TRUE(Contains(run.err, InCad("puntosOndrel7.dll") + ": a folder stands where a file"))
        << e2e::Describe(run);
    EXPECT_FALSE(Contains(run.err, InCad("WMSOndrel7.dll"))) << e2e::Describe(run);
    EXPECT_FALSE(EntryThere());
    EXPECT_TRUE(testfs::Exists(InCad("ejesOndrel7.dll"))) << "the other files are still brought";
}

// An administrator's script wrote the suite's entry as an expandable
// text: it is this suite's, and goes with it.
TEST_F(DeployAtTheEdges, AnExpandableEntryNamingThisSuiteIsRemoved) {
    DeployResult prepared = Deploy("prepare");
    ASSERT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);
    ASSERT_TRUE(SetEnvironmentVariableA("ONDREL_TEST_SUITE_HOME", suite_.root().c_str()));
    ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, profile_.entryKey(), "LOADER",
                                   "%ONDREL_TEST_SUITE_HOME%\\BIN\\menu7.dll", REG_EXPAND_SZ));
    DeployResult run = Deploy("remove");
    SetEnvironmentVariableA("ONDREL_TEST_SUITE_HOME", nullptr);
    EXPECT_EQ(suitefacts::kDeployDone, run.exitCode) << e2e::Describe(run);
    EXPECT_TRUE(Contains(run.out, "entry deleted")) << e2e::Describe(run);
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, profile_.entryKey()));
    EXPECT_EQ(folderBefore_, e2e::FolderSnapshot(profile_.folder));
}

// What the suite check looks for must be of its kind: a folder named like
// the menu module or a runtime file, or a file named like the runtime
// folder, is missing. remove needs no runtime file of the suite's: it
// compares with what is there.
TEST_F(DeployAtTheEdges, TheSuitesPartsOfTheWrongKindGiveFour) {
    struct Case {
        const char* label;
        const char* file;  // replaced by a folder, or a folder by a file
        bool folder;
        const char* named;  // as the tool names it, from the bin folder
        unsigned long removeCode;
    };
    const Case cases[] = {
        {"a folder named Menu7.dll", "bin\\Menu7.dll", true, "Menu7.dll",
         suitefacts::kDeploySuiteIncomplete},
        {"a file named dotnet", "dotnet", false, "..\\dotnet", suitefacts::kDeploySuiteIncomplete},
        {"a folder named like a runtime file", "dotnet\\WMSOndrel7.dll", true,
         "..\\dotnet\\WMSOndrel7.dll", suitefacts::kDeployDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string part = InSuite(c.file);
        const std::string kept = part + ".kept";
        ASSERT_TRUE(MoveFileA(part.c_str(), kept.c_str()));
        ASSERT_TRUE(c.folder ? testfs::MakeDirs(part) : testfs::WriteFile(part, "not a folder"));
        const std::string before = Machine();
        for (const char* verb : {"prepare", "check", "remove"}) {
            SCOPED_TRACE(verb);
            const unsigned long code =
                std::string(verb) == "remove" ? c.removeCode : suitefacts::kDeploySuiteIncomplete;
            DeployResult run = Deploy(verb);
            EXPECT_EQ(code, run.exitCode) << e2e::Describe(run);
            EXPECT_EQ(code == suitefacts::kDeploySuiteIncomplete,
                      Contains(run.err, "missing " + suite_.bin() + "\\" + c.named))
                << e2e::Describe(run);
        }
        EXPECT_EQ(before, Machine());
        ASSERT_TRUE(c.folder ? testfs::RemoveTree(part) : DeleteFileA(part.c_str()) != FALSE);
        ASSERT_TRUE(MoveFileA(kept.c_str(), part.c_str()));
    }
}

}  // namespace
