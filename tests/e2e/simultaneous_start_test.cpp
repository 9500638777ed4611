// Three launchers started at the same moment on one profile, with a
// runtime file of 100 MiB to copy: a double-click done twice and once more
// on a slow machine. Each must start ZWCAD without offering the chooser,
// and the files must end whole with nothing left beside them.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/scoped.h"
#include "tests/support/case_names.h"
#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/suite.h"

namespace {

using testcase::operator<<;

using e2e::LauncherRun;

const char* const kLargeFile = "superficiesOndrel7.dll";
constexpr size_t kBlock = 1 << 20;
constexpr size_t kLargeBlocks = 100;
constexpr size_t kLaunchers = 3;

// 100 MiB in blocks that each carry their own number, so that a block
// written twice or out of place shows.
bool WriteLargeFile(const std::string& path) {
    unique_file file;
    if (fopen_s(file.put(), path.c_str(), "wb") != 0) {
        return false;
    }
    std::string block(kBlock, '\0');
    for (size_t i = 0; i < kBlock; ++i) {
        block[i] = static_cast<char>((i * 131) >> 7);
    }
    for (size_t n = 0; n < kLargeBlocks; ++n) {
        snprintf(&block[0], 32, "block %zu of %zu", n, kLargeBlocks);
        if (fwrite(block.data(), 1, block.size(), file.get()) != block.size()) {
            return false;
        }
    }
    return fclose(file.release()) == 0;
}

::testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual) {
    unique_file a;
    unique_file b;
    if (fopen_s(a.put(), expected.c_str(), "rb") != 0 ||
        fopen_s(b.put(), actual.c_str(), "rb") != 0) {
        return ::testing::AssertionFailure() << actual << " cannot be read";
    }
    std::vector<char> blockA(kBlock);
    std::vector<char> blockB(kBlock);
    for (size_t offset = 0;; offset += kBlock) {
        size_t gotA = fread(blockA.data(), 1, kBlock, a.get());
        size_t gotB = fread(blockB.data(), 1, kBlock, b.get());
        if (gotA != gotB || !std::equal(blockA.begin(), blockA.begin() + gotA, blockB.begin())) {
            return ::testing::AssertionFailure()
                   << actual << " differs from " << expected << " in the block at " << offset;
        }
        if (gotA < kBlock) {
            return ::testing::AssertionSuccess();
        }
    }
}

struct RightsCase {
    const char* label;
    LauncherRun::As as;
};

class SimultaneousStarts : public ::testing::TestWithParam<RightsCase> {
protected:
    void SetUp() override {
        profile_ = suite_.AddProfile("Default");
        ASSERT_TRUE(suite_.LockForAdministrators(profile_));
        ASSERT_TRUE(suite_.ok());
        if (GetParam().as == LauncherRun::As::StandardUser) {
            // Set up by an administrator before the suite was updated: the
            // user's launchers only have files to bring up to date.
            LauncherRun administrator(suite_, LauncherRun::As::Administrator);
            ASSERT_TRUE(administrator.WaitForExit());
            ASSERT_EQ(1u, profile_.WaitForStarts(1).size());
            earlierStarts_ = 1;
        }
        ASSERT_TRUE(WriteLargeFile(Source()));
    }

    std::string Source() const { return suite_.root() + "\\dotnet\\" + kLargeFile; }

    e2e::Suite suite_;
    e2e::Profile profile_;
    size_t earlierStarts_ = 0;
};

TEST_P(SimultaneousStarts, EachStartsZwcadAndTheFilesEndWhole) {
    std::vector<std::unique_ptr<LauncherRun>> runs;
    for (size_t i = 0; i < kLaunchers; ++i) {
        runs.emplace_back(new LauncherRun(suite_, GetParam().as));
        ASSERT_TRUE(runs.back()->started());
    }
    for (auto& run : runs) {
        ASSERT_TRUE(e2e::EndedWithoutAWindow(*run, 120000));
        EXPECT_EQ(0u, run->exitCode());
    }
    auto starts = profile_.WaitForStarts(earlierStarts_ + kLaunchers);
    EXPECT_EQ(earlierStarts_ + kLaunchers, starts.size());

    EXPECT_TRUE(SameBytes(Source(), profile_.folder + "\\" + kLargeFile));
    for (const std::string file : suitefacts::kRuntimeFiles) {
        if (file != kLargeFile) {
            std::string bytes;
            EXPECT_TRUE(testfs::ReadFile(profile_.folder + "\\" + file, bytes));
            EXPECT_EQ(e2e::Suite::RuntimeBytes(file), bytes);
        }
    }
    std::vector<std::string> expected(std::begin(suitefacts::kRuntimeFiles),
                                      std::end(suitefacts::kRuntimeFiles));
    expected.insert(expected.end(),
                    {suitefacts::kHostConfig, "ZWCAD.exe", "started.log", "started_rights.log"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, testfs::Listing(profile_.folder)) << "something was left beside the files";
}

INSTANTIATE_TEST_SUITE_P(
    Rights, SimultaneousStarts,
    ::testing::Values(RightsCase{"Administrator", LauncherRun::As::Administrator},
                      RightsCase{"StandardUserOnASetUpMachine", LauncherRun::As::StandardUser}),
    testcase::ByLabel());

}  // namespace
