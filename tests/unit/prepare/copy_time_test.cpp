#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "prepare/file_sync.h"
#include "prepare_fixtures.h"
#include "tests/support/case_names.h"

// The time a copy is left with. A source dated ahead (a wrong clock, an
// archive made elsewhere) must not make its copy stale at every start: the
// copy takes the source's time then, and keeps the time of the copy
// otherwise. Either way the next synchronisation finds it up to date.

namespace {

using testcase::operator<<;

using namespace preptest;

constexpr int64_t kTwoDays = 2 * 24 * 60 * 60;
constexpr int64_t kInThePast = 1600000000;  // September 2020

struct CopyTimeCase {
    const char* label;
    int64_t sourceAhead;   // seconds past now, or 0 for kInThePast
    const char* oldBytes;  // the stale copy in the CAD folder, or null: none
    bool takesSourceTime;
};

const CopyTimeCase kCopyTimeCases[] = {
    // Dated ahead: the copy takes the source's time.
    {"AheadMissing", kTwoDays, nullptr, true},
    {"AheadStale", kTwoDays, "other size", true},
    {"AnHourAheadMissing", 60 * 60, nullptr, true},
    // Dated in the past: the copy keeps the time it was made.
    {"InThePastMissing", 0, nullptr, false},
    {"InThePastStale", 0, "other size", false},
};

class CopyTimeTest : public ::testing::TestWithParam<CopyTimeCase> {
protected:
    testfs::TempDir dir_;
    std::string src_ = dir_ / "dotnet";
    std::string dest_ = dir_ / "cad";
};

TEST_P(CopyTimeTest, TheCopyIsNeverLeftOlderThanItsSource) {
    const CopyTimeCase& c = GetParam();
    const int64_t before = static_cast<int64_t>(time(nullptr));
    const int64_t sourceTime = c.sourceAhead != 0 ? before + c.sourceAhead : kInThePast;
    const std::string source = src_ + "\\a.dll";
    const std::string copy = dest_ + "\\a.dll";
    ASSERT_TRUE(testfs::WriteFile(source, "new-bytes"));
    ASSERT_TRUE(testfs::SetModificationTime(source, sourceTime));
    ASSERT_TRUE(testfs::MakeDirs(dest_));
    if (c.oldBytes != nullptr) {
        ASSERT_TRUE(testfs::WriteFile(copy, c.oldBytes));
        ASSERT_TRUE(testfs::SetModificationTime(copy, kInThePast - 100));
    }

    ASSERT_TRUE(SyncFile(dest_.c_str(), src_.c_str(), "a.dll", true));
    ASSERT_EQ("new-bytes", ReadAll(copy));
    const int64_t copyTime = testfs::ModificationTime(copy);
    if (c.takesSourceTime) {
        EXPECT_EQ(sourceTime, copyTime);
    } else {
        // The time of the copy: no earlier than the call, a second allowed
        // for the file system's coarser clock.
        EXPECT_LE(before - 1, copyTime);
        EXPECT_LT(sourceTime, copyTime);
    }
    EXPECT_EQ(std::vector<std::string>{"a.dll"}, testfs::Listing(dest_));

    // The next synchronisation leaves it alone: bytes of the same size put
    // into the copy, at its own time, stay.
    ASSERT_TRUE(testfs::WriteFile(copy, "kept-byte"));
    ASSERT_TRUE(testfs::SetModificationTime(copy, copyTime));
    ASSERT_TRUE(SyncFile(dest_.c_str(), src_.c_str(), "a.dll", true));
    EXPECT_EQ("kept-byte", ReadAll(copy)) << "copied again";
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyTimeTest, ::testing::ValuesIn(kCopyTimeCases),
                         testcase::ByLabel());

}  // namespace
