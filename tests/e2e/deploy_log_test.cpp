// The deployment tool's log: the machine's own under %ProgramData% unless
// a run names another, in the launcher's format, starting like the
// launcher's with who ran what; a log that cannot be written changes
// nothing else. Run as SYSTEM, the tool is led to no other file: not
// through a second name of the log, nor into a folder that others may
// write or that is a link, nor into a file the command line names that is
// not one of its logs.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/launcher_log.h"
#include "tests/support/wait.h"
#include "tests/support/platform.h"
#include "test_paths.h"

namespace {

using testcase::operator<<;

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

// A folder link as Wine shows one made on the Unix side: by its path.
bool IsFolderLink(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// `name` becomes a second name of the file `file` (a hard link).
bool SecondName(const std::string& name, const std::string& file) {
    return CreateHardLinkA(name.c_str(), file.c_str(), nullptr) != FALSE;
}

// `more` is `said` and one line after it: that line, else "" (and the
// test fails).
std::string OneLineMore(const std::string& said, const std::string& more) {
    const std::vector<std::string> lines = testfs::SplitLines(more);
    EXPECT_EQ(0u, more.find(said)) << more;
    EXPECT_EQ(testfs::SplitLines(said).size() + 1, lines.size()) << more;
    return more.find(said) == 0 && !lines.empty() ? lines.back() : std::string();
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
    // The program's own name, without ".exe", and the build's version, as
    // the launcher's log names them.
    const std::string program =
        ONDREL_BUILD_IS_32BIT ? suitefacts::kDeployTool32 : suitefacts::kDeployTool64;
    EXPECT_TRUE(HasLineStartingWith(texts, "start: " + program.substr(0, program.size() - 4) + " " +
                                               suitefacts::kFileVersion + ", "))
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
    const std::vector<std::string> said = testfs::SplitLines(unlogged.err);
    ASSERT_EQ(1u, said.size()) << e2e::Describe(unlogged);
    EXPECT_NE(std::string::npos, said[0].find(suite_.deployLog())) << said[0];
}

// A log the command line names that is not there yet is made, and the next
// run appends to it.
TEST_F(DeployLog, AGivenLogIsMadeAndThenAppendedTo) {
    DeployResult first = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "check");
    DeployResult second = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "check");
    EXPECT_EQ(first.err, second.err) << "one said more about its log";
    const std::vector<std::string> lines = testlog::Lines(suite_.deployLog());
    ASSERT_FALSE(lines.empty());
    const unsigned long firstRun = testlog::ProcessOf(lines.front());
    const unsigned long secondRun = testlog::ProcessOf(lines.back());
    EXPECT_NE(firstRun, secondRun) << "one run's lines only";
    EXPECT_TRUE(HasLineStartingWith(testlog::TextsOf(firstRun, suite_.deployLog()), "exit code"));
    EXPECT_TRUE(HasLineStartingWith(testlog::TextsOf(secondRun, suite_.deployLog()), "start: "));
    EXPECT_EQ(suitefacts::kDeployLogMark, testlog::TextOf(lines.front()))
        << "a log of the tool's own begins with its mark";
    EXPECT_EQ(lines.size(), testlog::TextsOf(firstRun, suite_.deployLog()).size() +
                                testlog::TextsOf(secondRun, suite_.deployLog()).size())
        << "every line is one of the two runs'";
}

// A file of the suite or of the CAD named by --log, by an administrator
// who mistyped: left whole, no ".1" made beside it, and the run says what
// it would have said with its log.
struct NotALogCase {
    const char* label;
    // The file named, in the prepared machine of the test.
    std::string (*file)(const e2e::Suite& suite, const e2e::Profile& profile);
};

class NotALog : public DeployLog, public ::testing::WithParamInterface<NotALogCase> {};

TEST_P(NotALog, IsLeftWholeAndTheAnswerStays) {
    const e2e::Profile profile = suite_.AddProfile("Ondrel");
    ASSERT_TRUE(suite_.ok());
    DeployResult prepared = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare");
    ASSERT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);
    const std::string file = GetParam().file(suite_, profile);
    std::string before;
    ASSERT_TRUE(testfs::ReadFile(file, before)) << file;
    ASSERT_FALSE(before.empty());
    // The same check with the log it may write, and with the file.
    DeployResult logged = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "check");
    DeployResult named = e2e::RunDeploy(suite_, LauncherRun::As::Administrator,
                                        "check --log \"" + file + "\"", false);
    EXPECT_EQ(logged.exitCode, named.exitCode) << e2e::Describe(named);
    EXPECT_EQ(logged.out, named.out);
    std::string after;
    ASSERT_TRUE(testfs::ReadFile(file, after));
    EXPECT_TRUE(before == after) << file << " was changed";
    EXPECT_FALSE(testfs::Exists(file + ".1"));
    const std::string said = OneLineMore(logged.err, named.err);
    EXPECT_NE(std::string::npos, said.find(file)) << e2e::Describe(named);
}

std::string MenuModule(const e2e::Suite& suite, const e2e::Profile&) {
    return suite.menuModule();
}
std::string CadProgram(const e2e::Suite&, const e2e::Profile& profile) {
    return profile.exePath;
}
std::string CadConfiguration(const e2e::Suite&, const e2e::Profile& profile) {
    return profile.folder + "\\" + suitefacts::kHostConfig;
}
// A log of the tool's own, under a second name: the other name may be
// anything.
std::string SecondNameOfALog(const e2e::Suite& suite, const e2e::Profile&) {
    const std::string log = suite.root() + "\\own.log";
    DeployResult run =
        e2e::RunDeploy(suite, LauncherRun::As::Administrator, "check --log \"" + log + "\"", false);
    const std::string name = suite.root() + "\\second.log";
    return run.ended && SecondName(name, log) ? name : std::string();
}

INSTANTIATE_TEST_SUITE_P(Files, NotALog,
                         ::testing::Values(NotALogCase{"MenuLibrary", MenuModule},
                                           NotALogCase{"CadProgram", CadProgram},
                                           NotALogCase{"CadConfiguration", CadConfiguration},
                                           NotALogCase{"SecondNameOfALog", SecondNameOfALog}),
                         testcase::ByLabel());

// A log named in a folder that everyone may write, or through a link in
// such a folder: no log is written there nor at the link's target, one
// line says so, and the run ends as it would have.
TEST_F(DeployLog, ANamedLogWhereOthersMayChangeAFolderIsNotWritten) {
    if (!testplatform::RunningOnWine()) {
        GTEST_SKIP() << "plants with the Unix tools through Wine";
    }
    const std::string open = suite_.root() + "\\userlogs";
    const std::string elsewhere = suite_.root() + "\\elsewhere";
    ASSERT_TRUE(testfs::MakeDirs(open) && testfs::MakeDirs(elsewhere));
    ASSERT_TRUE(testfs::UnixChmod(open, "o+w"));
    testfs::ScopedUnixLink link(elsewhere, open + "\\ondrel");
    ASSERT_TRUE(link.ok());
    DeployResult logged = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "check");
    struct Case {
        const char* label;
        std::string log;
    };
    const Case cases[] = {
        {"a plain file in it", open + "\\deploy.log"},
        {"through a link in it", open + "\\ondrel\\deploy.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DeployResult run = e2e::RunDeploy(suite_, LauncherRun::As::Administrator,
                                          "check --log \"" + c.log + "\"", false);
        EXPECT_EQ(logged.exitCode, run.exitCode) << e2e::Describe(run);
        EXPECT_EQ(logged.out, run.out);
        EXPECT_FALSE(testfs::Exists(open + "\\deploy.log"));
        EXPECT_EQ(std::vector<std::string>{}, testfs::Listing(elsewhere))
            << "written through the link";
        const std::string said = OneLineMore(logged.err, run.err);
        EXPECT_NE(std::string::npos, said.find("no log is written")) << e2e::Describe(run);
    }
}

// The machine's log as others may have prepared it before the tool runs as
// SYSTEM: the run writes no machine log, says so in one line naming what
// it refused, leaves what was planted whole and ends as it would have.
enum class Plant {
    LogIsSecondName,      // deploy.log: another name of a file elsewhere
    KeptIsSecondName,     // deploy.log.1: the same
    ProductOpenToOthers,  // "Ondrel v7" may be written by everyone
    VendorOpenToOthers,   // "Brassel" likewise
    ProductIsLink,        // "Ondrel v7" a link to a folder elsewhere
    VendorIsLink,         // "Brassel" likewise
};

struct PlantedCase {
    const char* label;
    Plant plant;
    const char* named;  // what the one line names
};

class PlantedMachineLog : public DeployLog, public ::testing::WithParamInterface<PlantedCase> {
protected:
    void TearDown() override {
        // The links go before the folders do, so that nothing behind them
        // is removed with them.
        for (const std::string& folder : {product_, vendor_}) {
            if (IsFolderLink(folder)) {
                EXPECT_TRUE(testfs::UnixRemoveLink(folder)) << folder;
            }
        }
    }

    // The other place a planted name leads to: a file and a folder of the
    // attacker's choosing.
    bool Plant(const PlantedCase& c) {
        if (!testfs::WriteFile(victim_, "someone else's file\r\n") ||
            !testfs::MakeDirs(elsewhere_)) {
            return false;
        }
        switch (c.plant) {
            case Plant::LogIsSecondName:
                return testfs::MakeDirs(product_) && SecondName(product_ + "\\deploy.log", victim_);
            case Plant::KeptIsSecondName:
                return testfs::MakeDirs(product_) &&
                       SecondName(product_ + "\\deploy.log.1", victim_);
            case Plant::ProductOpenToOthers:
                return testfs::MakeDirs(product_) && testfs::UnixChmod(product_, "o+w");
            case Plant::VendorOpenToOthers:
                return testfs::MakeDirs(vendor_) && testfs::UnixChmod(vendor_, "o+w");
            case Plant::ProductIsLink:
                return testfs::MakeDirs(vendor_) && testfs::UnixSymlink(elsewhere_, product_);
            case Plant::VendorIsLink:
                return testfs::UnixSymlink(elsewhere_, vendor_);
        }
        return false;
    }

    const std::string vendor_ = ProgramData() + "\\" + suitefacts::kDeployLogTop;
    const std::string product_ = ProgramData() + "\\" + suitefacts::kDeployLogFolder;
    const std::string victim_ = suite_.root() + "\\victim.txt";
    const std::string elsewhere_ = suite_.root() + "\\elsewhere";
};

TEST_P(PlantedMachineLog, GetsNoLineAndTheRunEndsAsItWould) {
    if (!testplatform::RunningOnWine()) {
        GTEST_SKIP() << "plants with the Unix tools through Wine";
    }
    const PlantedCase& c = GetParam();
    // The answer of the same run on this machine, with a log of its own.
    DeployResult logged = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "check");
    ASSERT_TRUE(Plant(c)) << "could not plant " << c.label;
    // The victim is a file: its bytes are its snapshot.
    const std::string elsewhere = e2e::FolderSnapshot(elsewhere_);
    std::string victimBytes;
    ASSERT_TRUE(testfs::ReadFile(victim_, victimBytes));

    DeployResult run = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "check", false);
    EXPECT_EQ(logged.exitCode, run.exitCode) << e2e::Describe(run);
    EXPECT_EQ(logged.out, run.out);
    std::string after;
    ASSERT_TRUE(testfs::ReadFile(victim_, after));
    EXPECT_EQ(victimBytes, after) << "the run wrote through what was planted";
    EXPECT_EQ(elsewhere, e2e::FolderSnapshot(elsewhere_));
    EXPECT_EQ(std::vector<std::string>{}, testfs::Listing(elsewhere_));
    EXPECT_FALSE(testfs::Exists(victim_ + ".1"));
    const std::string said = OneLineMore(logged.err, run.err);
    EXPECT_NE(std::string::npos, said.find(c.named)) << e2e::Describe(run);
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedMachineLog,
    ::testing::Values(
        PlantedCase{"LogIsSecondName", Plant::LogIsSecondName, "Ondrel v7\\deploy.log: "},
        PlantedCase{"KeptIsSecondName", Plant::KeptIsSecondName, "Ondrel v7\\deploy.log.1: "},
        PlantedCase{"ProductOpenToOthers", Plant::ProductOpenToOthers, "Ondrel v7: "},
        PlantedCase{"VendorOpenToOthers", Plant::VendorOpenToOthers, "Brassel: "},
        PlantedCase{"ProductIsLink", Plant::ProductIsLink, "Ondrel v7: is a link"},
        PlantedCase{"VendorIsLink", Plant::VendorIsLink, "Brassel: is a link"}),
    testcase::ByLabel());

}  // namespace
