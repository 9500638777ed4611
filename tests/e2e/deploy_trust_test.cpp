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
#include "tests/support/registry.h"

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

// The tool itself with a second name: whoever may write that name's folder
// could have put any program there.
TEST_F(DeployTrust, TheToolWithASecondNameIsRefused) {
    const std::string tool = suite_.deployTool();
    const std::string other = suite_.root() + "\\other.exe";
    ASSERT_TRUE(testfs::Copy(tool, other));
    ASSERT_TRUE(DeleteFileA(tool.c_str()));
    ASSERT_TRUE(CreateHardLinkA(tool.c_str(), other.c_str(), nullptr));
    const std::string cad = Cad();
    DeployResult run = Deploy("prepare");
    EXPECT_EQ(suitefacts::kDeployOthersMayChange, run.exitCode) << e2e::Describe(run);
    EXPECT_EQ(cad, Cad());
    EXPECT_NE(std::string::npos, run.err.find(tool + " has more than one name"))
        << e2e::Describe(run);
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

// A folder others may write above profiles' Locations: every profile whose
// Location lies below it is refused for the whole run, however many ask and
// in whatever order, so nothing is written or deleted there.
struct SharedCase {
    const char* label;
    const char* secondBelowFirst;  // the second profile's Location, below the first's
};

const SharedCase kSharedCases[] = {
    {"TheSameLocation", ""},
    {"ALocationBelowTheFirst", "\\deeper"},
};

class DeployBelowARefusedFolder : public TrustFixture, public ::testing::TestWithParam<SharedCase> {
protected:
    void SetUp() override {
        if (!testplatform::RunningOnWine()) {
            GTEST_SKIP() << "lets others change a file through its Unix mode bits, under Wine";
        }
        ASSERT_TRUE(Lay());
        second_.folder = first_.folder + GetParam().secondBelowFirst;
        if (second_.folder != first_.folder) {
            ASSERT_TRUE(testfs::Copy(first_.exePath, second_.folder + "\\ZWCAD.exe"));
        }
        ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, second_.regKey(), "Location",
                                       second_.folder, REG_SZ, second_.view));
        open_ = suite_.root() + "\\cad";
    }

    std::string open_;
};

TEST_P(DeployBelowARefusedFolder, EveryProfileBelowItIsRefused) {
    // Prepared while only administrators may change it, so that removal has
    // something to delete.
    DeployResult prepared = Deploy("prepare");
    ASSERT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);
    testfs::OthersMayWrite writable(open_);
    ASSERT_TRUE(writable.ok());
    // Then one copy and the entries gone, so that a preparation would write.
    for (const char* verb : {"remove", "prepare", "check"}) {
        if (std::string(verb) == "prepare") {
            ASSERT_TRUE(DeleteFileA((first_.folder + "\\ejesOndrel7.dll").c_str()));
            ASSERT_TRUE(testreg::DeleteTree(HKEY_LOCAL_MACHINE, first_.entryKey(), first_.view));
            ASSERT_TRUE(testreg::DeleteTree(HKEY_LOCAL_MACHINE, second_.entryKey(), second_.view));
        }
        const std::string cad = Cad();
        const std::string registry = Registry();
        DeployResult run = Deploy(verb);
        EXPECT_EQ(suitefacts::kDeployOthersMayChange, run.exitCode) << verb << e2e::Describe(run);
        EXPECT_EQ(cad, Cad()) << verb;
        EXPECT_EQ(registry, Registry()) << verb;
        for (const e2e::Profile* profile : {&first_, &second_}) {
            EXPECT_NE(std::string::npos, run.err.find(profile->name + ": left untouched"))
                << verb << e2e::Describe(run);
        }
        EXPECT_NE(std::string::npos, run.err.find(open_ + ": Everyone")) << e2e::Describe(run);
    }
}

INSTANTIATE_TEST_SUITE_P(Shared, DeployBelowARefusedFolder, ::testing::ValuesIn(kSharedCases),
                         testcase::ByLabel());

// A file in ZWCAD's folder that others may write: ZWCAD.exe, or a copy the
// preparation would write over or leave, runs in every user's ZWCAD.
struct CadFileCase {
    const char* label;
    const char* name;
};

const CadFileCase kCadFiles[] = {
    {"ZwcadExe", "ZWCAD.exe"},
    {"RuntimeCopy", "ejesOndrel7.dll"},
    {"HostConfigCopy", "zwcad.exe.config"},
};

class DeployWithACadFileOthersMayWrite : public TrustFixture,
                                         public ::testing::TestWithParam<CadFileCase> {
protected:
    void SetUp() override {
        if (!testplatform::RunningOnWine()) {
            GTEST_SKIP() << "lets others change a file through its Unix mode bits, under Wine";
        }
        ASSERT_TRUE(Lay());
    }
};

TEST_P(DeployWithACadFileOthersMayWrite, RefusesThatProfileAndPreparesTheOther) {
    const std::string file = first_.folder + "\\" + GetParam().name;
    if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        ASSERT_TRUE(testfs::WriteFile(file, "a copy left by an earlier version\n"));
    }
    testfs::OthersMayWrite writable(file);
    ASSERT_TRUE(writable.ok());
    const std::string before = e2e::FolderSnapshot(first_.folder);
    DeployResult run = Deploy("prepare");
    EXPECT_EQ(suitefacts::kDeployOthersMayChange, run.exitCode) << e2e::Describe(run);
    EXPECT_EQ(before, e2e::FolderSnapshot(first_.folder));
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, first_.entryKey(), first_.view));
    EXPECT_NE(std::string::npos, run.err.find(file + ": Everyone")) << e2e::Describe(run);
    EXPECT_TRUE(e2e::HoldsRuntimeFiles(second_));
    EXPECT_TRUE(e2e::HoldsText(HKEY_LOCAL_MACHINE, second_.entryKey(), "LOADER",
                               suite_.menuModule(), second_.view, true));
}

INSTANTIATE_TEST_SUITE_P(Files, DeployWithACadFileOthersMayWrite, ::testing::ValuesIn(kCadFiles),
                         testcase::ByLabel());

// Roots, through a drive letter of the prefix that names a folder of the
// suite's: one whose root everyone may change, and a Location that is a
// root.
class DeployOnADrive : public TrustFixture, public ::testing::Test {
protected:
    void SetUp() override {
        if (!testplatform::RunningOnWine()) {
            GTEST_SKIP() << "gives a test a drive of its own through the Wine prefix";
        }
        ASSERT_TRUE(Lay());
        drive_ = suite_.root() + "\\drive";
        ASSERT_TRUE(testfs::MakeDirs(drive_ + "\\ZW"));
        ASSERT_TRUE(testfs::UnixMapDrive("y", drive_));
        mapped_ = true;
    }
    void TearDown() override {
        if (mapped_) {
            EXPECT_TRUE(testfs::UnixChmod(drive_, "o-w"));
            EXPECT_TRUE(testfs::UnixUnmapDrive("y"));
        }
    }

    // The first profile's Location becomes `location`, with ZWCAD.exe there.
    void MoveFirstTo(const std::string& location) {
        ASSERT_TRUE(testfs::Copy(first_.exePath, location + "ZWCAD.exe"));
        ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, first_.regKey(), "Location", location,
                                       REG_SZ, first_.view));
    }

    // The first profile refused with `says` on standard error, the second prepared.
    void OnlyTheFirstRefused(const std::string& says) {
        const std::string before = e2e::FolderSnapshot(drive_);
        DeployResult run = Deploy("prepare");
        EXPECT_EQ(suitefacts::kDeployOthersMayChange, run.exitCode) << e2e::Describe(run);
        EXPECT_EQ(before, e2e::FolderSnapshot(drive_));
        EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, first_.entryKey(), first_.view));
        EXPECT_NE(std::string::npos, run.err.find(says)) << e2e::Describe(run);
        EXPECT_TRUE(e2e::HoldsRuntimeFiles(second_));
    }

    std::string drive_;
    bool mapped_ = false;
};

TEST_F(DeployOnADrive, AFolderOnARootEveryoneMayChangeIsRefused) {
    MoveFirstTo("Y:\\ZW\\");
    ASSERT_TRUE(testfs::UnixChmod(drive_, "o+w"));
    OnlyTheFirstRefused("Y:\\: Everyone");
}

TEST_F(DeployOnADrive, AFolderOnARootOnlyAdministratorsMayChangeIsPrepared) {
    MoveFirstTo("Y:\\ZW\\");
    DeployResult run = Deploy("prepare");
    EXPECT_EQ(suitefacts::kDeployDone, run.exitCode) << e2e::Describe(run);
    EXPECT_EQ(e2e::Suite::RuntimeBytes("ejesOndrel7.dll"), [&] {
        std::string bytes;
        return testfs::ReadFile("Y:\\ZW\\ejesOndrel7.dll", bytes) ? bytes : "";
    }());
}

TEST_F(DeployOnADrive, ALocationThatIsARootIsRefused) {
    MoveFirstTo("Y:\\");
    OnlyTheFirstRefused("Y:\\ is the root of a drive or share");
}

// Keys Users may change, set as an installer might leave them.
constexpr const char* kUsersMayChangeKey =
    "O:BAD:P(A;OICI;KA;;;BA)(A;OICI;KA;;;SY)(A;OICI;KA;;;BU)";

TEST_F(DeployTrust, AProfileKeyUsersMayChangeKeepsOnlyItsProfileOut) {
    ASSERT_TRUE(
        testreg::SetKeySddl(HKEY_LOCAL_MACHINE, first_.regKey(), kUsersMayChangeKey, first_.view));
    const std::string firstBefore = e2e::FolderSnapshot(first_.folder);
    DeployResult run = Deploy("prepare");
    EXPECT_EQ(suitefacts::kDeployOthersMayChange, run.exitCode) << e2e::Describe(run);
    EXPECT_EQ(firstBefore, e2e::FolderSnapshot(first_.folder));
    EXPECT_FALSE(
        testreg::KeyExists(HKEY_LOCAL_MACHINE, first_.regKey() + "\\Applications", first_.view));
    EXPECT_NE(std::string::npos, run.err.find("HKLM\\" + first_.regKey() + ": BUILTIN\\Users"))
        << e2e::Describe(run);
    EXPECT_NE(std::string::npos, run.err.find("regedit")) << e2e::Describe(run);
    EXPECT_TRUE(e2e::HoldsRuntimeFiles(second_));
    EXPECT_TRUE(e2e::HoldsText(HKEY_LOCAL_MACHINE, second_.entryKey(), "LOADER",
                               suite_.menuModule(), second_.view, true));
}

TEST_F(DeployTrust, AReleaseKeyUsersMayChangeRefusesTheRun) {
    const std::string release = suitefacts::kReleaseKey;
    ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, release, kUsersMayChangeKey));
    const std::string registry = Registry();
    const std::string cad = Cad();
    DeployResult run = Deploy("prepare");
    EXPECT_EQ(suitefacts::kDeployOthersMayChange, run.exitCode) << e2e::Describe(run);
    EXPECT_EQ(registry, Registry());
    EXPECT_EQ(cad, Cad());
    EXPECT_NE(std::string::npos, run.err.find("HKLM\\" + release + ": BUILTIN\\Users"))
        << e2e::Describe(run);
}

// A registry link where the entry's Applications key belongs: it would
// lead the privileged write into a key of the link's choosing.
TEST_F(DeployTrust, AnApplicationsKeyThatIsARegistryLinkIsRefused) {
    const std::string target = first_.regKey() + "\\Elsewhere";
    ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, target, "Mark", "x", REG_SZ, first_.view));
    testreg::ScopedKeyLink link(HKEY_LOCAL_MACHINE, first_.regKey() + "\\Applications", target,
                                first_.view);
    ASSERT_TRUE(link.ok());
    DeployResult run = Deploy("prepare");
    EXPECT_EQ(suitefacts::kDeployOthersMayChange, run.exitCode) << e2e::Describe(run);
    EXPECT_NE(std::string::npos, run.err.find("is a registry link")) << e2e::Describe(run);
    EXPECT_EQ(1u, testreg::ValueNames(HKEY_LOCAL_MACHINE, target, first_.view).size());
    EXPECT_FALSE(
        testreg::KeyExists(HKEY_LOCAL_MACHINE, target + "\\Ondrel v7 (Menu)", first_.view));
    EXPECT_TRUE(e2e::HoldsRuntimeFiles(second_));
}

}  // namespace
