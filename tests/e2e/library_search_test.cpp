// Both programs look for a library named without a folder in the system
// folder only: once started, a library that lies only beside the program
// cannot be loaded by its name, though by its full path it can. A program
// that does not restrict its search (the tests' lock holder) loads the
// same library by name from beside itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <thread>

#include "common/scoped.h"
#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/library_load.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/files.h"
#include "tests/support/launcher_log.h"
#include "tests/support/wait.h"
#include "tests/support/wide_names.h"
#include "test_paths.h"

namespace {

using e2e::LauncherRun;
using e2e::LoadAnswer;

constexpr char kBesideName[] = "ondrel_beside_probe.dll";

std::string TestsFolder() {
    return std::string(ONDREL_TEST_BIN_DIR) + "\\tests";
}

std::string Quote(const std::string& text) {
    return "\"" + text + "\"";
}

// The lock holder of the preparation tests: holds the preparation lock of
// `cadFolder` until told to let go, and restricts nothing.
class LockHolder {
public:
    LockHolder(const std::string& cadFolder, const std::string& marks) : marks_(marks) {
        ok_ = testfs::MakeDirs(marks);
        run_ = testproc::Start(Quote(TestsFolder() + "\\prepare_probe.exe") + " lockorder " +
                               Quote(cadFolder) + " " + Quote(marks));
    }
    ~LockHolder() {
        LetGo();
        (void)testproc::WaitAndClose(run_, 30000);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    [[nodiscard]] bool WaitUntilHeld() const {
        return ok_ && run_.ok &&
               testwait::WaitUntil([&] { return testfs::Exists(marks_ + "\\held"); }, 30000, 10,
                                   run_.process);
    }
    void LetGo() const { (void)testfs::WriteFile(marks_ + "\\let go", ""); }
    HANDLE process() const { return run_.process; }

private:
    std::string marks_;
    testproc::Started run_;
    bool ok_ = false;
};

// A small library of the tests, copied under a name no system library has.
class LibraryBeside {
public:
    explicit LibraryBeside(const std::string& folder) : path_(folder + "\\" + kBesideName) {
        ok_ = testfs::Copy(TestsFolder() + "\\e2e_probe.dll", path_);
    }
    ~LibraryBeside() { DeleteFileA(path_.c_str()); }
    LibraryBeside(const LibraryBeside&) = delete;
    LibraryBeside& operator=(const LibraryBeside&) = delete;
    bool ok() const { return ok_; }
    std::wstring path() const { return testwide::Widen(path_); }

private:
    std::string path_;
    bool ok_ = false;
};

const std::wstring kByName = testwide::Widen(kBesideName);

class LibrarySearch : public ::testing::Test {
protected:
    void SetUp() override {
        profile_ = suite_.AddProfile("Default");
        ASSERT_TRUE(suite_.ok());
        ASSERT_TRUE(beside_.ok());
    }

    // Inside `process`: not by name, then by full path (which shows the
    // library itself loads there).
    void ExpectOnlyByFullPath(HANDLE process) const {
        EXPECT_EQ(LoadAnswer::NotLoaded, e2e::LoadInside(process, kByName))
            << "a library beside the program was loaded by its name";
        EXPECT_EQ(LoadAnswer::Loaded, e2e::LoadInside(process, beside_.path()));
    }

    e2e::Suite suite_;
    e2e::Profile profile_;
    LibraryBeside beside_{suite_.bin()};
};

TEST_F(LibrarySearch, AProgramThatDoesNotRestrictLoadsIt) {
    LibraryBeside besideHolder(TestsFolder());
    ASSERT_TRUE(besideHolder.ok());
    LockHolder holder(suite_.root() + "\\elsewhere", suite_.root() + "\\marks");
    ASSERT_TRUE(holder.WaitUntilHeld());
    EXPECT_EQ(LoadAnswer::Loaded, e2e::LoadInside(holder.process(), kByName));
    holder.LetGo();
}

TEST_F(LibrarySearch, TheLauncherLoadsNothingFromBesideItselfByName) {
    (void)suite_.AddProfile("Ondrel");
    ASSERT_TRUE(suite_.ok());
    LauncherRun run(suite_, LauncherRun::As::Administrator);
    ASSERT_TRUE(run.started());
    ASSERT_NE(nullptr, run.WaitForWindow()) << "no chooser";
    ExpectOnlyByFullPath(run.handle());
}

// The tool waits at the preparation lock, long after its start.
TEST_F(LibrarySearch, TheDeploymentToolLoadsNothingFromBesideItselfByName) {
    LockHolder holder(profile_.folder, suite_.root() + "\\marks");
    ASSERT_TRUE(holder.WaitUntilHeld());
    e2e::DeployResult result;
    std::thread tool(
        [&] { result = e2e::RunDeploy(suite_, LauncherRun::As::Administrator, "prepare"); });
    const bool waiting = testwait::WaitUntil(
        [&] {
            std::string bytes;
            return testlog::Read(suite_.deployLog(), bytes) &&
                   bytes.find("profiles found") != std::string::npos;
        },
        30000);
    unique_handle process;
    if (waiting) {
        std::vector<DWORD> running = e2e::ProcessesOf(suite_.deployTool());
        if (!running.empty()) {
            process.reset(OpenProcess(PROCESS_CREATE_THREAD | PROCESS_VM_OPERATION |
                                          PROCESS_VM_READ | PROCESS_VM_WRITE |
                                          PROCESS_QUERY_INFORMATION | SYNCHRONIZE,
                                      FALSE, running.front()));
        }
    }
    if (process) {
        ExpectOnlyByFullPath(process.get());
    }
    holder.LetGo();
    tool.join();
    ASSERT_TRUE(waiting) << "the tool never came to the lock";
    ASSERT_TRUE(process) << "the tool's process could not be opened";
    EXPECT_EQ(suitefacts::kDeployDone, result.exitCode) << e2e::Describe(result);
}

}  // namespace
