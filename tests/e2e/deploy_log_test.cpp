// The deployment tool's log: the machine's own under %ProgramData% unless
// a run names another, in the launcher's format, starting like the
// launcher's with who ran what; a log that cannot be written changes
// nothing else.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/launcher_log.h"
#include "tests/support/wait.h"
#include "test_paths.h"

namespace {

using e2e::DeployResult;
using e2e::LauncherRun;

std::string ProgramData() {
    char folder[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("ProgramData", folder, sizeof(folder));
    return length > 0 && length < sizeof(folder) ? std::string(folder, length) : std::string();
}

bool HasLineStartingWith(const std::vector<std::string>& texts, const std::string& start) {
    for (const std::string& text : texts) {
        if (text.rfind(start, 0) == 0) {
            return true;
        }
    }
    return false;
}

// A folder that is not there when the test starts, nor after it ends. A
// tool that has only just ended may still hold its log there for a moment,
// and the folder goes only once it lets go: its removal is tried until it
// is gone.
class AbsentFolder {
public:
    explicit AbsentFolder(std::string path) : path_(std::move(path)) { gone_ = Remove(); }
    ~AbsentFolder() { (void)Remove(); }
    AbsentFolder(const AbsentFolder&) = delete;
    AbsentFolder& operator=(const AbsentFolder&) = delete;
    const std::string& path() const { return path_; }
    // It was gone when the test started.
    [[nodiscard]] bool gone() const { return gone_; }

private:
    bool Remove() const {
        return testwait::WaitUntil([&] { return testfs::RemoveTree(path_); }, 20000, 20);
    }

    std::string path_;
    bool gone_ = false;
};

class DeployLog : public ::testing::Test {
protected:
    void SetUp() override {
        suite_.AddProfile("Default");
        ASSERT_TRUE(suite_.ok());
        ASSERT_FALSE(ProgramData().empty());
        ASSERT_TRUE(machineLog_.gone()) << "an earlier run's log stays in " << machineLog_.path();
    }

    // The machine's log folder is the tests' only while this test runs: a
    // run without --log makes it.
    AbsentFolder machineLog_{ProgramData() + "\\" + suitefacts::kDeployLogTop};
    e2e::Suite suite_;
};

TEST_F(DeployLog, WithoutLogTheRunGoesIntoTheMachinesLog) {
    DeployResult run = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "check", false);
    ASSERT_TRUE(run.ended) << e2e::Describe(run);
    const std::string file =
        ProgramData() + "\\" + suitefacts::kDeployLogFolder + "\\" + suitefacts::kDeployLogName;
    std::string bytes;
    ASSERT_TRUE(testlog::Read(file, bytes)) << "no log at " << file;
    EXPECT_EQ(0u, bytes.find("\xEF\xBB\xBF"));
    const std::vector<std::string> lines = testlog::Lines(file);
    ASSERT_FALSE(lines.empty());
    const unsigned long pid = testlog::ProcessOf(lines[0]);
    EXPECT_NE(0u, pid) << lines[0];
    const std::vector<std::string> texts = testlog::TextsOf(pid, file);
    EXPECT_EQ(lines.size(), texts.size()) << "every line is stamped with the run's process";
    // The program's own name, without ".exe", as the launcher's log names it.
    const std::string program =
        ONDREL_BUILD_IS_32BIT ? suitefacts::kDeployTool32 : suitefacts::kDeployTool64;
    EXPECT_TRUE(HasLineStartingWith(texts, "start: " + program.substr(0, program.size() - 4) + " "))
        << bytes;
    EXPECT_TRUE(HasLineStartingWith(texts, "user: ")) << bytes;
    EXPECT_TRUE(HasLineStartingWith(texts, "elevated: yes")) << bytes;
    EXPECT_TRUE(HasLineStartingWith(texts, "command line: ")) << bytes;
    EXPECT_TRUE(HasLineStartingWith(texts, "exit code " + std::to_string(run.exitCode))) << bytes;
    EXPECT_FALSE(testfs::Exists(suite_.deployLog()));
}

TEST_F(DeployLog, AGivenLogIsWrittenAndTheMachinesLeftAlone) {
    DeployResult run = e2e::RunDeploy(suite_, LauncherRun::As::StandardUser, "check");
    ASSERT_TRUE(run.ended) << e2e::Describe(run);
    const std::vector<std::string> lines = testlog::Lines(suite_.deployLog());
    ASSERT_FALSE(lines.empty()) << "no log at " << suite_.deployLog();
    const std::vector<std::string> texts =
        testlog::TextsOf(testlog::ProcessOf(lines[0]), suite_.deployLog());
    EXPECT_TRUE(HasLineStartingWith(texts, "elevated: no")) << "a standard user's run";
    EXPECT_FALSE(testfs::Exists(machineLog_.path()));
}

// The same run with a log it cannot write (a folder where the file goes)
// ends the same way and says the same.
TEST_F(DeployLog, ALogThatCannotBeWrittenChangesNothingElse) {
    DeployResult logged = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare");
    ASSERT_TRUE(logged.ended) << e2e::Describe(logged);
    ASSERT_TRUE(testfs::RemoveTree(suite_.deployLog()));
    ASSERT_TRUE(testfs::MakeDirs(suite_.deployLog()));
    DeployResult unlogged = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "check");
    EXPECT_EQ(suitefacts::kDeployDone, unlogged.exitCode) << e2e::Describe(unlogged);
    EXPECT_EQ(1u, unlogged.OutLines().size()) << e2e::Describe(unlogged);
    EXPECT_EQ("", unlogged.err);
}

}  // namespace
