// A runtime file of the suite dated two days ahead (a wrong clock, an
// archive made elsewhere). Its copy used to get the time of the copy,
// older than the source, and so was copied again at every start: where
// users may not write the CAD folder, an elevation prompt at every start
// until that date. Now the copy takes the source's time and the next start
// leaves it alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/suite.h"

namespace {

using e2e::LauncherRun;

TEST(SuiteFileDatedAhead, IsCopiedOnTheFirstStartAndLeftAloneOnTheSecond) {
    e2e::Suite suite;
    e2e::Profile profile = suite.AddProfile("Default");
    ASSERT_TRUE(suite.LockForAdministrators(profile));
    ASSERT_TRUE(suite.ok());
    const std::string file = suitefacts::kRuntimeFiles[0];
    const std::string source = suite.root() + "\\dotnet\\" + file;
    const std::string copy = profile.folder + "\\" + file;
    const int64_t ahead = static_cast<int64_t>(time(nullptr)) + 2 * 24 * 60 * 60;
    ASSERT_TRUE(testfs::SetModificationTime(source, ahead));

    {
        LauncherRun administrator(suite, LauncherRun::As::Administrator);
        ASSERT_TRUE(e2e::EndedWithoutAWindow(administrator));
    }
    ASSERT_EQ(1u, profile.WaitForStarts(1).size());
    ASSERT_TRUE(e2e::HoldsRuntimeFiles(profile));
    EXPECT_EQ(ahead, testfs::ModificationTime(copy)) << "the copy is older than its source";

    // Bytes of the same size in the copy, at the copy's own time: a second
    // copy would put the suite's bytes back.
    std::string changed = e2e::Suite::RuntimeBytes(file);
    changed[0] = changed[0] == 'x' ? 'y' : 'x';
    ASSERT_TRUE(testfs::WriteFile(copy, changed));
    ASSERT_TRUE(testfs::SetModificationTime(copy, ahead));

    // A standard user, who could not have replaced it, starts without a word.
    LauncherRun user(suite, LauncherRun::As::StandardUser);
    ASSERT_TRUE(e2e::EndedWithoutAWindow(user));
    EXPECT_EQ(2u, profile.WaitForStarts(2).size());
    std::string bytes;
    ASSERT_TRUE(testfs::ReadFile(copy, bytes));
    EXPECT_EQ(changed, bytes) << "the file was copied again";
}

}  // namespace
