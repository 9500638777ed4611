// The host's configuration file, known by the record of what the suite
// wrote: the deployment tool replaces the suite's earlier copy and removes
// any version of it, and never touches a file the record does not know;
// the launcher only adds one where there is none. Times and sizes say
// nothing here: every version has the same size, and the copies are dated
// after the suite's file.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/sha256.h"
#include "prepare/config_record.h"
#include "prepare/step_failures.h"
#include "prepare/suite_trust.h"
#include "prepare_fixtures.h"
#include "tests/support/case_names.h"
#include "tests/support/names/prepare.h"

namespace {

using testcase::operator<<;
using namespace preptest;

constexpr int64_t kSuiteTime = 1600000000;

std::string Digest(const std::string& bytes) {
    Sha256 sum;
    sum.Add(bytes.data(), bytes.size());
    char text[kDigestTextCapacity];
    sum.Finish(text);
    return text;
}

// What lies in the CAD folder before, and what each rule makes of it.
struct HostConfigCase {
    const char* label;
    std::vector<std::string> recorded;  // versions the suite noted writing there
    const char* there;                  // the CAD folder's file, null: none, "/": a folder
    HostConfigCopy found;               // as the check sees it
    const char* afterToolSync;          // the file after the tool's preparation
    CopyRemoval removal;                // what removal does with it
};

const char kSuite[] = "config v3";  // the suite's current file

const HostConfigCase kHostConfigCases[] = {
    {"NoneIsCopied", {}, nullptr, HostConfigCopy::Missing, kSuite, CopyRemoval::NotThere},
    {"TheSuitesEarlierIsReplaced",
     {"config v2"},
     "config v2",
     HostConfigCopy::SuitesEarlier,
     kSuite,
     CopyRemoval::Removed},
    {"AnyEarlierVersionIsReplaced",
     {"config v1", "config v2"},
     "config v1",
     HostConfigCopy::SuitesEarlier,
     kSuite,
     CopyRemoval::Removed},
    {"TheCurrentOneRecordedStays",
     {"config v3"},
     kSuite,
     HostConfigCopy::Current,
     kSuite,
     CopyRemoval::Removed},
    // The same bytes, but nothing says the suite put them there.
    {"TheHostsOwnOfTheSuitesBytesIsNeverRemoved",
     {},
     kSuite,
     HostConfigCopy::Current,
     kSuite,
     CopyRemoval::KeptDiffers},
    {"TheHostsOwnIsKept",
     {},
     "config hh",
     HostConfigCopy::HostsOwn,
     "config hh",
     CopyRemoval::KeptDiffers},
    {"TheHostsOwnPutOverOurCopyIsKept",
     {"config v2"},
     "config hh",
     HostConfigCopy::HostsOwn,
     "config hh",
     CopyRemoval::KeptDiffers},
    {"AFolderIsKept", {}, "/", HostConfigCopy::HostsOwn, "/", CopyRemoval::KeptDiffers},
};

class HostConfigRecord : public ::testing::TestWithParam<HostConfigCase> {
protected:
    void SetUp() override {
        const HostConfigCase& c = GetParam();
        ASSERT_TRUE(testfs::MakeDirs(src_));
        ASSERT_TRUE(testfs::MakeDirs(cad_));
        ASSERT_TRUE(testfs::WriteFile(src_ + "\\zwcad.exe.config", kSuite));
        ASSERT_TRUE(testfs::SetModificationTime(src_ + "\\zwcad.exe.config", kSuiteTime));
        for (const std::string& version : c.recorded) {
            ASSERT_TRUE(RecordHostConfigCopy(cad_.c_str(), Digest(version).c_str()));
        }
        if (c.there == nullptr) {
            return;
        }
        if (std::string(c.there) == "/") {
            ASSERT_TRUE(testfs::MakeDirs(Copy()));
            return;
        }
        ASSERT_TRUE(testfs::WriteFile(Copy(), c.there));
        ASSERT_TRUE(testfs::SetModificationTime(Copy(), kSuiteTime + 3600));
    }

    std::string Copy() const { return cad_ + "\\zwcad.exe.config"; }
    std::string There() const {
        const DWORD attributes = GetFileAttributesA(Copy().c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return "/";
        }
        return ReadAll(Copy());
    }

    ScopedVendorKeys keys_;
    testfs::TempDir dir_;
    std::string src_ = dir_ / "dotnet";
    std::string cad_ = dir_ / "cad";
};

TEST_P(HostConfigRecord, TheToolsPreparationReplacesOnlyTheSuitesEarlierCopy) {
    const HostConfigCase& c = GetParam();
    EXPECT_EQ(c.found, HostConfigCopyIn(cad_.c_str(), src_.c_str()));
    StepFailures failures;
    EXPECT_TRUE(SyncHostConfigFile(cad_.c_str(), src_.c_str(), EarlierHostConfig::Replace));
    EXPECT_FALSE(failures.any());
    EXPECT_EQ(c.afterToolSync, There());
    const bool wrote =
        c.found == HostConfigCopy::Missing || c.found == HostConfigCopy::SuitesEarlier;
    EXPECT_EQ(wrote || (!c.recorded.empty() && c.found == HostConfigCopy::Current),
              HostConfigCopyRecorded(cad_.c_str(), Digest(kSuite).c_str()))
        << "what it wrote is recorded, and only that";
    // Found again: nothing more to do.
    const HostConfigCopy again = HostConfigCopyIn(cad_.c_str(), src_.c_str());
    EXPECT_TRUE(again == HostConfigCopy::Current || again == HostConfigCopy::HostsOwn) << again;
}

TEST_P(HostConfigRecord, RemovalDeletesOnlyAVersionTheSuiteWrote) {
    const HostConfigCase& c = GetParam();
    StepFailures failures;
    EXPECT_EQ(c.removal, RemoveHostConfigCopy(cad_.c_str(), src_.c_str()));
    EXPECT_FALSE(failures.any());
    EXPECT_EQ(c.removal == CopyRemoval::KeptDiffers, testfs::Exists(Copy()));
    if (c.removal == CopyRemoval::KeptDiffers) {
        EXPECT_EQ(c.there, There());
    }
    for (const std::string& version : c.recorded) {
        EXPECT_FALSE(HostConfigCopyRecorded(cad_.c_str(), Digest(version).c_str()))
            << "the folder's record outlived the suite";
    }
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, suitefacts::kSettingsV7))
        << "the record's keys stayed, empty";
}

INSTANTIATE_TEST_SUITE_P(Cases, HostConfigRecord, ::testing::ValuesIn(kHostConfigCases),
                         testcase::ByLabel());

// The launcher adds the file only where there is none, and an elevated
// one records it; whatever is there already, its own earlier copy too,
// stays.
TEST(LaunchersHostConfig, IsAddedAndRecordedButNeverReplaced) {
    ASSERT_TRUE(ProcessIsPrivileged()) << "the test needs an administrator's process";
    ScopedVendorKeys keys;
    testfs::TempDir dir;
    const std::string src = dir / "dotnet";
    const std::string cad = dir / "cad";
    ASSERT_TRUE(testfs::MakeDirs(src));
    ASSERT_TRUE(testfs::MakeDirs(cad));
    ASSERT_TRUE(testfs::WriteFile(src + "\\zwcad.exe.config", "config v1"));
    EXPECT_TRUE(SyncHostConfigFile(cad.c_str(), src.c_str(), EarlierHostConfig::Keep));
    EXPECT_EQ("config v1", ReadAll(cad + "\\zwcad.exe.config"));
    EXPECT_TRUE(HostConfigCopyRecorded(cad.c_str(), Digest("config v1").c_str()));

    ASSERT_TRUE(testfs::WriteFile(src + "\\zwcad.exe.config", "config v2"));
    EXPECT_TRUE(SyncHostConfigFile(cad.c_str(), src.c_str(), EarlierHostConfig::Keep));
    EXPECT_EQ("config v1", ReadAll(cad + "\\zwcad.exe.config"));
    EXPECT_FALSE(HostConfigCopyRecorded(cad.c_str(), Digest("config v2").c_str()));
    EXPECT_EQ(HostConfigCopy::SuitesEarlier, HostConfigCopyIn(cad.c_str(), src.c_str()));
}

// One folder's record is found whatever the folder's spelling, and holds
// the latest versions only up to its room; what it holds besides digests
// is no version at all.
TEST(HostConfigRecordKey, KnowsAFolderInAnySpellingAndKeepsTheLatestVersions) {
    ScopedVendorKeys keys;
    const std::string folder = "C:\\Program Files\\ZWSOFT\\ZWCAD 2018";
    for (size_t i = 0; i <= kRecordedVersions; ++i) {
        ASSERT_TRUE(RecordHostConfigCopy(folder.c_str(), Digest(std::to_string(i)).c_str()));
    }
    EXPECT_FALSE(HostConfigCopyRecorded(folder.c_str(), Digest("0").c_str()))
        << "the oldest gave way";
    EXPECT_TRUE(HostConfigCopyRecorded("c:\\program files\\zwsoft\\zwcad 2018\\",
                                       Digest(std::to_string(kRecordedVersions)).c_str()));
    EXPECT_TRUE(HostConfigCopyRecorded(folder.c_str(), Digest("1").c_str()));

    const std::string junk = std::string("not a digest") + '\0' + Digest("x") + "z" + '\0' + '\0';
    ASSERT_TRUE(testreg::SetRaw(HKEY_LOCAL_MACHINE, suitefacts::kHostConfigRecord, "C:\\Otro",
                                REG_MULTI_SZ, junk.data(), static_cast<DWORD>(junk.size())));
    EXPECT_FALSE(HostConfigCopyRecorded("C:\\Otro", Digest("x").c_str()));
    ASSERT_TRUE(RecordHostConfigCopy("C:\\Otro", Digest("y").c_str()));
    EXPECT_TRUE(HostConfigCopyRecorded("C:\\Otro", Digest("y").c_str()));
}

}  // namespace
