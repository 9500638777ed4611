// The deployment tool as SYSTEM runs it from a suite that others may change:
// every verb refuses with exit code 6 before it reads a profile or writes
// anything, and names the path on standard error and in its log; mended,
// the same suite is prepared. A ZWCAD folder others may change keeps its
// profile out of the run; a runtime file with a second name is refused.
// Under Wine a file's DACL comes from its Unix mode bits, Everyone from the
// "other" ones, so `chmod o+w` is what lets others change it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/case_names.h"
#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/deploy_fixture.h"
#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/files.h"
#include "tests/support/platform.h"

namespace {

using testcase::operator<<;

using e2e::DeployResult;
using e2e::LauncherRun;
using e2e::Profile;

// A part of the suite, relative to its folder ("" for the folder above bin).
struct PartCase {
    const char* label;
    const char* part;
};

const PartCase kParts[] = {
    {"SuiteFolder", ""},
    {"BinFolder", "bin"},
    {"DotnetFolder", "dotnet"},
    {"OlderDotnetFolder", "dotnet1.1"},
    {"RuntimeFile", "dotnet\\ejesOndrel7.dll"},
    {"OlderRuntimeFile", "dotnet1.1\\WMSOndrel7.dll"},
    {"HostConfig", "dotnet\\zwcad.exe.config"},
    {"MenuModule", "bin\\Menu7.dll"},
};

class TrustFixture : public e2e::TwoManagedProfiles {
protected:
    std::string Log() const {
        std::string log;
        return testfs::ReadFile(suite_.deployLog(), log) ? log : std::string();
    }
};

class DeployFromAChangeableSuite : public TrustFixture, public ::testing::TestWithParam<PartCase> {
protected:
    void SetUp() override {
        if (!testplatform::RunningOnWine()) {
            GTEST_SKIP() << "lets others change a file through its Unix mode bits, under Wine";
        }
        ASSERT_TRUE(Lay());
    }

    std::string Part() const {
        const std::string part = GetParam().part;
        return part.empty() ? suite_.root() : suite_.root() + "\\" + part;
    }

    // `verb` ends with 6, changes neither the registry nor a ZWCAD folder,
    // and names the part on standard error and in the log.
    void RefusedChangingNothing(const std::string& verb) {
        const std::string registry = Registry();
        const std::string cad = Cad();
        DeployResult run = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, verb);
        EXPECT_EQ(suitefacts::kDeployOthersMayChange, run.exitCode) << verb << e2e::Describe(run);
        EXPECT_EQ(registry, Registry()) << verb;
        EXPECT_EQ(cad, Cad()) << verb;
        EXPECT_EQ("", run.out) << verb;
        EXPECT_NE(std::string::npos, run.err.find(Part() + ": ")) << verb << e2e::Describe(run);
        EXPECT_NE(std::string::npos, run.err.find("Everyone")) << verb << e2e::Describe(run);
        EXPECT_NE(std::string::npos, run.err.find("Program Files")) << verb << e2e::Describe(run);
        EXPECT_NE(std::string::npos, Log().find(Part() + ": ")) << verb;
    }
};

TEST_P(DeployFromAChangeableSuite, EveryVerbRefusesUntilItIsMended) {
    testfs::OthersMayWrite writable(Part());
    ASSERT_TRUE(writable.ok());
    for (const char* verb : {"prepare", "check", "remove"}) {
        RefusedChangingNothing(verb);
    }
    ASSERT_TRUE(writable.TakeBack());
    DeployResult prepared = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare");
    ASSERT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);
    EXPECT_TRUE(e2e::HoldsRuntimeFiles(first_));
    EXPECT_TRUE(e2e::HoldsRuntimeFiles(second_));

    // A prepared machine is neither checked nor emptied from it either.
    testfs::OthersMayWrite writableAgain(Part());
    ASSERT_TRUE(writableAgain.ok());
    RefusedChangingNothing("remove");
    RefusedChangingNothing("check");
}

INSTANTIATE_TEST_SUITE_P(Parts, DeployFromAChangeableSuite, ::testing::ValuesIn(kParts),
                         testcase::ByLabel());

class DeployTrust : public TrustFixture, public ::testing::Test {
protected:
    void SetUp() override {
        if (!testplatform::RunningOnWine()) {
            GTEST_SKIP() << "lets others change a file through its Unix mode bits, under Wine";
        }
        ASSERT_TRUE(Lay());
    }
};

TEST_F(DeployTrust, AZwcadFolderOthersMayChangeKeepsOnlyItsProfileOut) {
    testfs::OthersMayWrite writable(first_.folder);
    ASSERT_TRUE(writable.ok());
    const std::string firstBefore = e2e::FolderSnapshot(first_.folder);
    DeployResult run = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare");
    EXPECT_EQ(suitefacts::kDeployOthersMayChange, run.exitCode) << e2e::Describe(run);
    EXPECT_EQ(firstBefore, e2e::FolderSnapshot(first_.folder));
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, first_.entryKey(), first_.view));
    EXPECT_TRUE(e2e::HoldsRuntimeFiles(second_));
    EXPECT_TRUE(e2e::HoldsText(HKEY_LOCAL_MACHINE, second_.entryKey(), "LOADER",
                               suite_.menuModule(), second_.view, true));
    EXPECT_NE(std::string::npos, run.out.find(first_.name + ": not prepared"))
        << e2e::Describe(run);
    EXPECT_NE(std::string::npos, run.err.find(first_.folder + ": ")) << e2e::Describe(run);
    EXPECT_NE(std::string::npos, run.err.find("icacls")) << e2e::Describe(run);

    // Removal leaves it as well, and check does not call it ready.
    DeployResult removed = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "remove");
    EXPECT_EQ(suitefacts::kDeployOthersMayChange, removed.exitCode) << e2e::Describe(removed);
    EXPECT_EQ(firstBefore, e2e::FolderSnapshot(first_.folder));
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, second_.entryKey(), second_.view));
    DeployResult checked = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "check");
    EXPECT_EQ(suitefacts::kDeployOthersMayChange, checked.exitCode) << e2e::Describe(checked);
    EXPECT_EQ("", checked.out);
}

// A second name of a file only administrators may read, planted at a
// runtime file's name: copied, it would reach every user.
TEST_F(DeployTrust, ARuntimeFileWithASecondNameIsRefused) {
    const std::string runtimeFile = suite_.root() + "\\dotnet\\ejesOndrel7.dll";
    const std::string secret = suite_.root() + "\\secret.bin";
    ASSERT_TRUE(testfs::WriteFile(secret, "only administrators may read this\n"));
    ASSERT_TRUE(DeleteFileA(runtimeFile.c_str()));
    ASSERT_TRUE(CreateHardLinkA(runtimeFile.c_str(), secret.c_str(), nullptr));
    const std::string registry = Registry();
    const std::string cad = Cad();
    DeployResult run = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare");
    EXPECT_EQ(suitefacts::kDeployOthersMayChange, run.exitCode) << e2e::Describe(run);
    EXPECT_EQ(registry, Registry());
    EXPECT_EQ(cad, Cad());
    EXPECT_NE(std::string::npos, run.err.find(runtimeFile)) << e2e::Describe(run);
    EXPECT_NE(std::string::npos, run.err.find("hard link")) << e2e::Describe(run);
}

// Wine shows a Unix link to a folder as a reparse point by its path.
TEST_F(DeployTrust, ARuntimeFolderThatIsALinkIsRefused) {
    const std::string dotnet = suite_.root() + "\\dotnet";
    const std::string elsewhere = suite_.root() + "\\elsewhere";
    ASSERT_TRUE(MoveFileA(dotnet.c_str(), elsewhere.c_str()));
    // The link, not what it names, goes with the suite, whatever fails below.
    struct LinkGoes {
        std::string link;
        ~LinkGoes() { EXPECT_TRUE(testfs::UnixRemoveLink(link)); }
    } linkGoes{dotnet};
    ASSERT_TRUE(testfs::UnixSymlink(elsewhere, dotnet));
    const std::string cad = Cad();
    DeployResult run = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare");
    EXPECT_EQ(suitefacts::kDeployOthersMayChange, run.exitCode) << e2e::Describe(run);
    EXPECT_EQ(cad, Cad());
    EXPECT_NE(std::string::npos, run.err.find(dotnet + " is a link")) << e2e::Describe(run);
}

}  // namespace
