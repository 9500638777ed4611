// What a process with an administrator's rights takes from the suite: a
// suite's file only as a plain file with one name. A second name could be
// any file its maker cannot read, which the copy would hand to every user
// of ZWCAD.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/scoped.h"
#include "prepare/file_sync.h"
#include "prepare/step_failures.h"
#include "prepare/suite_trust.h"
#include "tests/support/files.h"

namespace {

class SuiteSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testfs::MakeDirs(dir_ / "cad"));
        ASSERT_TRUE(testfs::WriteFile(dir_ / "secret.bin", "only administrators may read this"));
    }
    bool Sync() {
        return SyncFile((dir_ / "cad").c_str(), (dir_ / "dotnet").c_str(), "a.dll", true);
    }

    testfs::TempDir dir_;
};

TEST_F(SuiteSourceTest, APrivilegedCopyRefusesASourceWithASecondName) {
    if (!ProcessIsPrivileged()) {
        GTEST_SKIP() << "needs a test run with an administrator's rights, as under Wine";
    }
    ASSERT_TRUE(testfs::MakeDirs(dir_ / "dotnet"));
    ASSERT_TRUE(
        CreateHardLinkA((dir_ / "dotnet\\a.dll").c_str(), (dir_ / "secret.bin").c_str(), nullptr));
    StepFailures failures;
    EXPECT_FALSE(Sync());
    EXPECT_TRUE(failures.untrustedSource());
    EXPECT_FALSE(testfs::Exists(dir_ / "cad\\a.dll"));
    EXPECT_EQ(std::vector<std::string>{}, testfs::Listing(dir_ / "cad"));
}

}  // namespace
