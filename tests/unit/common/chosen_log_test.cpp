// A program that keeps its log elsewhere than the launcher's lanzador.log
// (the deployment tool): the same lines, the same bound and turn, in the
// file it chose, and the launcher's own log untouched.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/log.h"
#include "common/paths.h"
#include "tests/support/files.h"
#include "tests/support/launcher_log.h"

namespace {

const std::string kMark = "\xEF\xBB\xBF";

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

class ChosenLog : public ::testing::Test {
protected:
    void TearDown() override {
        LogClose();
        // Back to the launcher's own place for the tests that follow.
        wchar_t base[MAX_PATH];
        ASSERT_TRUE(GetLocalAppDataFolder(base));
        ASSERT_TRUE(LogToProductFolder(base, L"lanzador.log"));
    }

    testlog::CleanLog launchers_;
    testfs::TempDir dir_;
};

TEST_F(ChosenLog, AFileGivenWholeGetsTheLinesInTheLogsFormat) {
    const std::string file = dir_ / "deploy.log";
    ASSERT_TRUE(LogToFile(Wide(file).c_str()));
    LogLine("first %d", 1);
    LogLine("second");
    LogClose();
    std::string bytes;
    ASSERT_TRUE(testlog::Read(file, bytes)) << "no log at " << file;
    EXPECT_EQ(0u, bytes.find(kMark));
    EXPECT_EQ((std::vector<std::string>{"first 1", "second"}),
              testlog::TextsOf(GetCurrentProcessId(), file));
    EXPECT_FALSE(testfs::Exists(testlog::File())) << "the launcher's own log was written";
}

TEST_F(ChosenLog, AFullLogTurnsAsTheLaunchersDoes) {
    const std::string file = dir_ / "deploy.log";
    std::string earlier = kMark;
    while (earlier.size() + 64 < kLogLimit) {
        earlier += "2024-01-01 00:00:00.000 [1] an earlier run\r\n";
    }
    earlier.resize(kLogLimit - 8);
    ASSERT_TRUE(testfs::WriteFile(file, earlier));
    ASSERT_TRUE(LogToFile(Wide(file).c_str()));
    LogLine("a line that does not fit any more");
    LogClose();
    std::string kept;
    ASSERT_TRUE(testfs::ReadFile(file + ".1", kept));
    EXPECT_EQ(earlier, kept);
    EXPECT_EQ(std::vector<std::string>{"a line that does not fit any more"},
              testlog::TextsOf(GetCurrentProcessId(), file));
}

// The machine-wide place: both of the suite's folders are made under the
// base when missing.
TEST_F(ChosenLog, AProductFolderIsMadeUnderTheBaseGiven) {
    ASSERT_TRUE(LogToProductFolder(Wide(dir_.path()).c_str(), L"deploy.log"));
    LogLine("made");
    LogClose();
    const std::string file = dir_ / "Brassel\\Ondrel v7\\deploy.log";
    EXPECT_EQ(std::vector<std::string>{"made"}, testlog::TextsOf(GetCurrentProcessId(), file));
}

// A file given whole is the caller's: its folder is not made, and the
// lines are lost, nothing else.
TEST_F(ChosenLog, AFileInAFolderThatIsNotThereCostsTheLinesOnly) {
    const std::string file = dir_ / "no such folder\\deploy.log";
    ASSERT_TRUE(LogToFile(Wide(file).c_str()));
    SetLastError(ERROR_INVALID_DATA);
    LogLine("lost");
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), GetLastError());
    EXPECT_FALSE(testfs::Exists(dir_ / "no such folder"));
}

}  // namespace
