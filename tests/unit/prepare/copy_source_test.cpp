// The suite's file as a copy takes it: held so that nobody writes it
// meanwhile, and, with an administrator's rights, only as a plain file with
// one name. A second name could be any file its maker cannot read, which
// the copy would hand to every user of ZWCAD.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/scoped.h"
#include "prepare/file_sync.h"
#include "prepare/step_failures.h"
#include "prepare/suite_trust.h"
#include "tests/support/files.h"

namespace {

class CopySourceTest : public ::testing::Test {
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

TEST_F(CopySourceTest, APrivilegedCopyRefusesASourceWithASecondName) {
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

TEST_F(CopySourceTest, APlainSourceIsCopied) {
    ASSERT_TRUE(testfs::WriteFile(dir_ / "dotnet\\a.dll", "the suite's file"));
    StepFailures failures;
    EXPECT_TRUE(Sync());
    EXPECT_FALSE(failures.any());
    std::string copied;
    ASSERT_TRUE(testfs::ReadFile(dir_ / "cad\\a.dll", copied));
    EXPECT_EQ("the suite's file", copied);
}

// Whoever writes the source now keeps the copy from taking it: a copy never
// takes a file that changes under it.
TEST_F(CopySourceTest, ASourceOpenForWritingIsNotCopied) {
    ASSERT_TRUE(testfs::WriteFile(dir_ / "dotnet\\a.dll", "the suite's file"));
    unique_hfile writer(CreateFileA((dir_ / "dotnet\\a.dll").c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    StepFailures failures;
    EXPECT_FALSE(Sync());
    EXPECT_TRUE(failures.fileInUse());
    EXPECT_FALSE(testfs::Exists(dir_ / "cad\\a.dll"));
}

}  // namespace
