// The kind of failure the steps of a preparation note, from the causes real
// machines have: a file held open by ZWCAD, a key only administrators may
// write, a path too long. What the deployment tool's exit code rests on.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/scoped.h"
#include "common/text.h"
#include "prepare/file_sync.h"
#include "prepare/loader_registration.h"
#include "prepare/step_failures.h"
#include "prepare_fixtures.h"
#include "tests/support/names/prepare.h"
#include "test_paths.h"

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
    StepFailures failures;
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
    StepFailures failures;
    EXPECT_FALSE(RegisterLoader(kProfileKey, "", false, kMenu));
    EXPECT_TRUE(failures.accessDenied());
    EXPECT_FALSE(failures.fileInUse());
    EXPECT_FALSE(failures.other());
}

TEST_F(StepFailuresTest, APathTooLongIsAnotherFailure) {
    StepFailures failures;
    const std::string longFolder = "C:\\" + std::string(kPathCapacity, 'x');
    EXPECT_FALSE(SyncFile(longFolder.c_str(), (dir_ / "dotnet").c_str(), "a.dll", true));
    EXPECT_TRUE(failures.other());
    EXPECT_FALSE(failures.accessDenied() || failures.fileInUse());
}

// A step that succeeds, or finds nothing to do, notes nothing.
TEST_F(StepFailuresTest, SuccessNotesNothing) {
    StepFailures failures;
    EXPECT_TRUE(Sync());
    EXPECT_TRUE(Sync());
    EXPECT_FALSE(failures.any());
}

// Each recorder hears the steps of its own scope only.
TEST_F(StepFailuresTest, AnInnerRecorderKeepsItsScopesFailuresToItself) {
    StepFailures outer;
    {
        StepFailures inner;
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

// Of several failures that neither rights nor a retry mend, the first is
// the one told, with its file: the later ones follow from it.
TEST(StepFailuresOrder, TheFirstOtherFailureIsTheOneTold) {
    StepFailures failures;
    StepFailed(ERROR_INVALID_NAME, "a name refused");
    StepFailed(ERROR_FILE_NOT_FOUND, "a file missing");
    (void)FileStepFailed(ERROR_DISK_FULL, "C:\\cad\\a.dll", "a disk full");
    EXPECT_EQ(static_cast<unsigned long>(ERROR_INVALID_NAME), failures.otherError());
    EXPECT_STREQ("", failures.otherPath());

    StepFailures onFiles;
    (void)FileStepFailed(ERROR_DISK_FULL, "C:\\cad\\a.dll", "a disk full");
    (void)FileStepFailed(ERROR_INVALID_NAME, "C:\\cad\\b.dll", "a name refused");
    EXPECT_EQ(static_cast<unsigned long>(ERROR_DISK_FULL), onFiles.otherError());
    EXPECT_STREQ("C:\\cad\\a.dll", onFiles.otherPath());
}

// "Access denied" is what the system says for a loaded image, a folder in
// the file's place, a read-only file and missing rights alike: only the
// last is for an administrator to mend, the first for a retry.
class FileFaults : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return dir_ / name; }
    testfs::TempDir dir_;
};

TEST_F(FileFaults, AccessDeniedIsTakenForWhatTheFileShows) {
    const std::string loaded = Path("loaded.dll");
    ASSERT_TRUE(
        testfs::Copy(std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\held_runtime.dll", loaded));
    // Freed when the test ends, however it ends: a library left loaded
    // would hold its file for the tests after this one.
    unique_hmodule library(LoadLibraryA(loaded.c_str()));
    ASSERT_TRUE(library);
    ASSERT_FALSE(DeleteFileA(loaded.c_str()));
    const DWORD deleteError = GetLastError();
    ASSERT_TRUE(testfs::WriteFile(Path("held.dll"), "held"));
    testfs::HeldOpen held(Path("held.dll"));
    ASSERT_TRUE(held.ok());
    ASSERT_TRUE(testfs::MakeDirs(Path("folder.dll")));
    ASSERT_TRUE(testfs::WriteFile(Path("readonly.dll"), "read-only"));
    testfs::ScopedAttributes readOnly(Path("readonly.dll"), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(readOnly.ok());
    ASSERT_TRUE(testfs::WriteFile(Path("plain.dll"), "plain"));

    struct Case {
        const char* label;
        unsigned long error;
        const char* name;
        FileFault fault;
    };
    const Case cases[] = {
        {"a loaded image, as its deletion failed", deleteError, "loaded.dll", FileFault::InUse},
        {"a loaded image, access denied", ERROR_ACCESS_DENIED, "loaded.dll", FileFault::InUse},
        {"held open without sharing", ERROR_SHARING_VIOLATION, "held.dll", FileFault::InUse},
        {"a lock violation", ERROR_LOCK_VIOLATION, "plain.dll", FileFault::InUse},
        {"a folder in the file's place", ERROR_ACCESS_DENIED, "folder.dll", FileFault::Folder},
        {"a read-only file", ERROR_ACCESS_DENIED, "readonly.dll", FileFault::ReadOnly},
        {"a plain file the rights refuse", ERROR_ACCESS_DENIED, "plain.dll", FileFault::Rights},
        {"a full disk", ERROR_DISK_FULL, "plain.dll", FileFault::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StepFailures failures;
        EXPECT_EQ(c.fault, FileStepFailed(c.error, Path(c.name).c_str(), "%s", c.label));
        EXPECT_EQ(c.fault == FileFault::InUse, failures.fileInUse());
        EXPECT_EQ(c.fault == FileFault::Rights, failures.accessDenied());
        EXPECT_EQ(c.fault != FileFault::InUse && c.fault != FileFault::Rights, failures.other());
        EXPECT_EQ(c.fault == FileFault::InUse ? 1u : 0u, failures.heldCount());
    }
    library.reset();
    EXPECT_TRUE(DeleteFileA(loaded.c_str())) << "deleted once nobody holds it";
}

// A removal meets a copy that a running program has loaded: it is in use,
// named once however often it is met, and stays until the program lets go.
TEST_F(FileFaults, ALoadedCopyIsAFileInUseForItsRemoval) {
    const std::string image = std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\held_runtime.dll";
    ASSERT_TRUE(testfs::Copy(image, Path("src\\a.dll")));
    ASSERT_TRUE(testfs::Copy(image, Path("cad\\a.dll")));
    unique_hmodule library(LoadLibraryA(Path("cad\\a.dll").c_str()));
    ASSERT_TRUE(library);
    StepFailures failures;
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(CopyRemoval::Failed,
                  RemoveSuiteCopy(Path("cad").c_str(), Path("src").c_str(), "a.dll"));
    }
    EXPECT_TRUE(failures.fileInUse());
    EXPECT_FALSE(failures.accessDenied());
    EXPECT_FALSE(failures.other());
    ASSERT_EQ(1u, failures.heldCount());
    EXPECT_TRUE(EqualsIgnoringCase(Path("cad\\a.dll").c_str(), failures.held(0)));
    library.reset();
    EXPECT_EQ(CopyRemoval::Removed,
              RemoveSuiteCopy(Path("cad").c_str(), Path("src").c_str(), "a.dll"));
}

}  // namespace
