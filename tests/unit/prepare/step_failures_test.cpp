// The kind of failure the steps of a preparation note, from the causes real
// machines have: a file held open by ZWCAD, a key only administrators may
// write, a path too long. What the deployment tool's exit code rests on.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "prepare/file_sync.h"
#include "prepare/loader_registration.h"
#include "prepare/step_failures.h"
#include "prepare_fixtures.h"

namespace {

using namespace preptest;

const app_t kMenu = {kEntryName, "Menu7"};

class StepFailuresTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testfs::WriteFile(dir_ / "dotnet\\a.dll", "the suite's next version"));
        ASSERT_TRUE(testfs::WriteFile(dir_ / "cad\\a.dll", "older"));
        ASSERT_TRUE(testfs::SetModificationTime(dir_ / "cad\\a.dll", 1500000000));
    }
    bool Sync() {
        return SyncFile((dir_ / "cad").c_str(), (dir_ / "dotnet").c_str(), "a.dll", true);
    }

    testfs::TempDir dir_;
};

TEST_F(StepFailuresTest, AStaleCopyHeldOpenIsAFileInUse) {
    const StepFailures failures;
    testfs::HeldOpen held(dir_ / "cad\\a.dll");
    ASSERT_TRUE(held.ok());
    EXPECT_FALSE(Sync());
    EXPECT_TRUE(failures.fileInUse());
    EXPECT_FALSE(failures.accessDenied());
    EXPECT_FALSE(failures.other());
}

TEST_F(StepFailuresTest, AMachineProfileOnlyAdministratorsMayWriteIsAnAccessDenied) {
    ScopedVendorKeys keys;
    testfs::ScopedFile module(LauncherFolder() + "\\Menu7.dll", "MZ menu");
    ASSERT_TRUE(module.ok());
    ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, kProfileKey));
    ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, kProfileKey, testreg::kReadOnlySddl));
    const StepFailures failures;
    EXPECT_FALSE(RegisterLoader(kProfileKey, "", false, kMenu));
    EXPECT_TRUE(failures.accessDenied());
    EXPECT_FALSE(failures.fileInUse());
    EXPECT_FALSE(failures.other());
}

TEST_F(StepFailuresTest, APathTooLongIsAnotherFailure) {
    const StepFailures failures;
    const std::string longFolder = "C:\\" + std::string(kPathCapacity, 'x');
    EXPECT_FALSE(SyncFile(longFolder.c_str(), (dir_ / "dotnet").c_str(), "a.dll", true));
    EXPECT_TRUE(failures.other());
    EXPECT_FALSE(failures.accessDenied() || failures.fileInUse());
}

// A step that succeeds, or finds nothing to do, notes nothing.
TEST_F(StepFailuresTest, SuccessNotesNothing) {
    const StepFailures failures;
    EXPECT_TRUE(Sync());
    EXPECT_TRUE(Sync());
    EXPECT_FALSE(failures.any());
}

// Each recorder hears the steps of its own scope only.
TEST_F(StepFailuresTest, AnInnerRecorderKeepsItsScopesFailuresToItself) {
    const StepFailures outer;
    {
        const StepFailures inner;
        testfs::HeldOpen held(dir_ / "cad\\a.dll");
        ASSERT_TRUE(held.ok());
        EXPECT_FALSE(Sync());
        EXPECT_TRUE(inner.fileInUse());
    }
    EXPECT_FALSE(outer.any());
    const std::string longFolder = "C:\\" + std::string(kPathCapacity, 'x');
    EXPECT_FALSE(SyncFile(longFolder.c_str(), (dir_ / "dotnet").c_str(), "a.dll", true));
    EXPECT_TRUE(outer.other());
}

}  // namespace
