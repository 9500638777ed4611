// What a CAD folder may hold where the launcher puts a copy in progress
// (the file's name with "~"): a folder of that name, a file another program
// holds open, the partial file of a copy that was cut off. None of them may
// keep the file from arriving, and the stale partial goes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/suite.h"

namespace {

using e2e::LauncherRun;

class TemporaryNameTaken : public ::testing::Test {
protected:
    void SetUp() override {
        profile_ = suite_.AddProfile("Default");
        ASSERT_TRUE(suite_.LockForAdministrators(profile_));
        ASSERT_TRUE(suite_.ok());
    }
    std::string InCad(const std::string& name) const { return profile_.folder + "\\" + name; }

    e2e::Suite suite_;
    e2e::Profile profile_;
};

TEST_F(TemporaryNameTaken, TheFilesArriveWholeAndTheStalePartialGoes) {
    ASSERT_TRUE(testfs::WriteFile(InCad("ejesOndrel7.dll~\\inside.txt"), "not ours"));
    ASSERT_TRUE(testfs::WriteFile(InCad("puntosOndrel7.dll~"), "the first half of a co"));
    ASSERT_TRUE(testfs::WriteFile(InCad("WMSOndrel7.dll~"), "another program's"));
    testfs::HeldOpen held(InCad("WMSOndrel7.dll~"));
    ASSERT_TRUE(held.ok());

    LauncherRun run(suite_, LauncherRun::As::Administrator);
    ASSERT_TRUE(e2e::StartedSilently(run, profile_, suite_.workDir()));
    EXPECT_TRUE(e2e::HoldsRuntimeFiles(profile_));

    EXPECT_FALSE(testfs::Exists(InCad("puntosOndrel7.dll~"))) << "the stale partial stayed";
    std::string bytes;
    EXPECT_TRUE(testfs::ReadFile(InCad("ejesOndrel7.dll~\\inside.txt"), bytes));
    EXPECT_EQ("not ours", bytes);
    EXPECT_TRUE(testfs::ReadFile(InCad("WMSOndrel7.dll~"), bytes));
    EXPECT_EQ("another program's", bytes);

    std::vector<std::string> expected(std::begin(suitefacts::kRuntimeFiles),
                                      std::end(suitefacts::kRuntimeFiles));
    expected.insert(expected.end(), {suitefacts::kHostConfig, "ZWCAD.exe", "started.log",
                                     "started_rights.log", "ejesOndrel7.dll~", "WMSOndrel7.dll~"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, testfs::Listing(profile_.folder));
}

}  // namespace
