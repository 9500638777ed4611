#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/text.h"
#include "hosts/cad_t.h"
#include "prepare/folder_lock.h"
#include "prepare_fixtures.h"
#include "tests/support/case_names.h"
#include "tests/support/launcher_log.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

namespace {

using namespace preptest;

std::string NameOf(const std::string& folder) {
    char name[kFolderLockNameCapacity];
    return FolderLockName(folder.c_str(), name, sizeof(name)) ? std::string(name)
                                                              : std::string("<none>");
}

// Spellings of one folder meet one lock; other folders get locks of their own.
struct SpellingCase {
    const char* a;
    const char* b;
    bool sameLock;
};

// Each spelling as a C string literal: a byte above ASCII shows escaped,
// so that the results' XML stays well-formed.
void PrintTo(const SpellingCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.a) << " / " << ::testing::PrintToString(c.b);
}

class FolderLockNameTest : public ::testing::TestWithParam<SpellingCase> {};

TEST_P(FolderLockNameTest, OneFolderOneLock) {
    const SpellingCase& c = GetParam();
    EXPECT_EQ(c.sameLock, NameOf(c.a) == NameOf(c.b)) << c.a << " / " << c.b;
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, FolderLockNameTest,
    ::testing::Values(SpellingCase{"C:\\ZWCAD 2018", "c:\\zwcad 2018", true},
                      SpellingCase{"C:\\ZWCAD 2018", "C:\\ZWCAD 2018\\", true},
                      SpellingCase{"C:\\ZWCAD 2018", "C:\\ZWCAD 2018\\\\", true},
                      SpellingCase{"\\\\srv\\cad", "\\\\SRV\\CAD\\", true},
                      // The spellings a profile or a user may give one
                      // folder by; each names the folder itself.
                      SpellingCase{"C:\\ZWCAD 2018", "\\\\?\\C:\\ZWCAD 2018", true},
                      SpellingCase{"C:\\ZWCAD 2018", "\\\\.\\C:\\ZWCAD 2018", true},
                      SpellingCase{"C:\\ZWCAD 2018", "C:\\ZWCAD 2018.", true},
                      SpellingCase{"C:\\ZWCAD 2018", "C:\\ZWCAD 2018\\.", true},
                      SpellingCase{"C:\\ZWCAD 2018", "C:\\ZWCAD 2018\\bin\\..", true},
                      SpellingCase{"C:\\ZWCAD 2018", "C:\\Other\\..\\ZWCAD 2018", true},
                      SpellingCase{"C:\\ZWCAD 2018", "C:/ZWCAD 2018/", true},
                      SpellingCase{"C:\\ZWCAD 2018", "\\\\?\\c:/zwcad 2018\\.\\", true},
                      SpellingCase{"C:\\ZWCAD 2018", "//?/C:/ZWCAD 2018", true},
                      SpellingCase{"\\\\srv\\cad", "\\\\?\\UNC\\srv\\cad", true},
                      SpellingCase{"\\\\srv\\cad", "\\\\.\\UNC\\SRV\\cad\\", true},
                      // "UNC" is a prefix only behind "\\?\".
                      SpellingCase{"C:\\UNC\\srv\\cad", "\\\\srv\\cad", false},
                      SpellingCase{"C:\\ZWCAD 2018", "C:\\ZWCAD 2018\\..", false},
                      SpellingCase{"C:\\ZWCAD 2018", "C:\\ZWCAD 2019", false},
                      SpellingCase{"C:\\ZWCAD 2018", "D:\\ZWCAD 2018", false},
                      SpellingCase{"C:\\ZW", "C:\\ZW\\ZW", false},
                      // The system reads a name's trailing blanks
                      // away as it does its trailing dots; within
                      // the path they are part of the name.
                      SpellingCase{"C:\\ZW", "C:\\ZW ", true},
                      SpellingCase{"C:\\ZW\\x", "C:\\ZW \\x", false},
                      // Only ASCII letters are folded: these are two names.
                      SpellingCase{"C:\\\xC1rbol", "C:\\\xE1rbol", false}));

// However long the folder, the name is valid: the namespace, then no
// further backslash, and always of one length.
TEST(FolderLockName, IsBoundedAndValid) {
    const std::string shortName = NameOf("C:\\ZW");
    const std::string longName = NameOf("C:\\" + std::string(195, 'x'));
    for (const std::string& name : {shortName, longName}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(0u, name.find("Global\\"));
        EXPECT_EQ(std::string::npos, name.find('\\', strlen("Global\\")));
        EXPECT_LT(name.size(), kFolderLockNameCapacity);
    }
    EXPECT_EQ(shortName.size(), longName.size());

    char small[8];
    EXPECT_FALSE(FolderLockName("C:\\ZW", small, sizeof(small)));
}

// Whose lock a run waits for. Wine gives every process one user and no
// other accounts, so the owners a real machine shows are made here as
// SIDs: a privileged run waits only for locks the accounts it trusts made,
// a standard user's run for any.
struct OwnerCase {
    const char* label;
    const char* sid;  // null: an owner that could not be read
    bool privilegedWaits;
};

class LockOwnerTest : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(LockOwnerTest, APrivilegedRunWaitsOnlyForTrustedOwners) {
    const OwnerCase& c = GetParam();
    PSID sid = nullptr;
    if (c.sid != nullptr) {
        ASSERT_TRUE(ConvertStringSidToSidA(c.sid, &sid)) << c.sid;
    }
    const unique_hlocal owned(sid);
    EXPECT_EQ(c.privilegedWaits, MayWaitForLockOwnedBy(sid, true));
    EXPECT_TRUE(MayWaitForLockOwnedBy(sid, false)) << "a standard user's run waits for every lock";
}

INSTANTIATE_TEST_SUITE_P(
    Owners, LockOwnerTest,
    ::testing::Values(
        OwnerCase{"System", "S-1-5-18", true}, OwnerCase{"Administrators", "S-1-5-32-544", true},
        OwnerCase{"TrustedInstaller",
                  "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", true},
        OwnerCase{"StandardUser", "S-1-5-21-1004336348-1177238915-682003330-1001", false},
        OwnerCase{"Users", "S-1-5-32-545", false}, OwnerCase{"Everyone", "S-1-1-0", false},
        OwnerCase{"BeginsLikeSystem", "S-1-5-18-1", false},
        OwnerCase{"BeginsLikeAdministrators", "S-1-5-32-544-1", false},
        OwnerCase{"Unreadable", nullptr, false}),
    testcase::ByLabel());

// This process runs as an administrator, as the tool does: its own
// account is trusted, so its launchers' locks are waited for.
TEST(LockOwner, ThisAdministratorsOwnAccountIsTrusted) {
    if (!testproc::CanWriteMachineKey("SOFTWARE")) {
        GTEST_SKIP() << "the tests do not run as an administrator here";
    }
    EXPECT_TRUE(ThisProcessIsPrivileged());
}

// A lock object of the folder's name, made with `owner` by a thread of
// this process that holds it until the object goes.
class OwnedLock {
public:
    OwnedLock(const std::string& folder, const char* owner) {
        char name[kFolderLockNameCapacity];
        std::string sddl = std::string("O:") + owner + "D:(A;;GA;;;WD)";
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!FolderLockName(folder.c_str(), name, sizeof(name)) ||
            !ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                                  &descriptor, nullptr)) {
            return;
        }
        const unique_hlocal owned(descriptor);
        SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
        made_.reset(CreateMutexA(&attributes, FALSE, name));
        error_ = GetLastError();
        if (made_) {
            holder_ = std::thread([this] {
                if (WaitForSingleObject(made_.get(), 0) == WAIT_OBJECT_0) {
                    held_ = true;
                    (void)testwait::WaitUntil([this] { return done_.load(); }, 30000);
                    ReleaseMutex(made_.get());
                }
            });
            (void)testwait::WaitUntil([this] { return held_.load() || done_.load(); }, 5000);
        }
    }
    ~OwnedLock() {
        done_ = true;
        if (holder_.joinable()) {
            holder_.join();
        }
    }
    [[nodiscard]] bool held() const { return held_; }
    [[nodiscard]] DWORD error() const { return error_; }

private:
    unique_handle made_;
    DWORD error_ = ERROR_SUCCESS;
    std::atomic<bool> held_{false};
    std::atomic<bool> done_{false};
    std::thread holder_;
};

// The owner read from the lock object itself: a privileged run waits for
// the object an administrator made and does not for one a standard user
// made, however long that user holds it.
TEST(LockOwner, APrivilegedRunDoesNotWaitForALockAStandardUserMade) {
    if (!ThisProcessIsPrivileged()) {
        GTEST_SKIP() << "the tests do not run as an administrator here";
    }
    testfs::TempDir dir;
    struct Case {
        const char* label;
        const char* owner;
        FolderLock::Outcome outcome;
    };
    const Case cases[] = {
        {"an administrator's", "BA", FolderLock::Outcome::WaitRanOut},
        {"a standard user's", "S-1-5-21-1004336348-1177238915-682003330-1001",
         FolderLock::Outcome::MadeByOthers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string folder = dir / c.label;
        OwnedLock other(folder, c.owner);
        if (!other.held() && other.error() == ERROR_INVALID_OWNER) {
            GTEST_SKIP() << "the system does not let this process give an object to " << c.owner;
        }
        ASSERT_TRUE(other.held()) << "error " << other.error();
        LockWaitBudget budget(200);
        const FolderLock lock(folder.c_str(), budget);
        EXPECT_EQ(c.outcome, lock.outcome());
        EXPECT_FALSE(lock.held());
    }
}

// Another process, the probe, holding the lock of one folder.
class LockHolder {
public:
    LockHolder(const std::string& folder, const std::string& signal, DWORD holdMs)
        : signal_(signal) {
        run_ = testproc::Start(Quote(ProbeExe()) + " lock " + Quote(folder) + " " +
                               std::to_string(holdMs) + " " + Quote(signal));
    }
    ~LockHolder() { (void)testproc::WaitAndClose(run_, 0); }
    // True once the probe holds the lock.
    bool WaitUntilHeld() {
        return run_.ok && testwait::WaitUntil([&] { return testfs::Exists(signal_); }, 10000, 20);
    }
    void Kill() {
        TerminateProcess(run_.process, 1);
        WaitForSingleObject(run_.process, 5000);
    }
    long Wait() {
        DWORD code = 0;
        return testproc::WaitAndClose(run_, 30000, &code) ? static_cast<long>(code) : -1;
    }

private:
    std::string signal_;
    testproc::Started run_;
};

class FolderLockTest : public ::testing::Test {
protected:
    testfs::TempDir dir_;
    std::string cad_ = dir_ / "cad";
};

TEST_F(FolderLockTest, ALaterPreparationWaitsForTheEarlierOneBounded) {
    LockHolder holder(cad_, dir_ / "held", 60000);
    ASSERT_TRUE(holder.WaitUntilHeld());
    {
        FolderLock other(cad_.c_str(), 100);
        EXPECT_FALSE(other.held()) << "taken while another process holds it";
    }
    {
        FolderLock elsewhere((dir_ / "other cad").c_str(), 100);
        EXPECT_TRUE(elsewhere.held()) << "another folder's lock is free";
    }
    {
        FolderLock sameFolder((cad_ + "\\").c_str(), 100);
        EXPECT_FALSE(sameFolder.held()) << "the same folder spelt with a backslash";
    }
    holder.Kill();
}

// However many folders are held, one budget bounds all the waits: a wait
// that ran out leaves nothing for the next held folder, and a free folder
// is still taken at once.
TEST_F(FolderLockTest, AllWaitsShareOneBudget) {
    LockHolder first(cad_, dir_ / "held first", 60000);
    LockHolder second(dir_ / "second cad", dir_ / "held second", 60000);
    ASSERT_TRUE(first.WaitUntilHeld());
    ASSERT_TRUE(second.WaitUntilHeld());
    LockWaitBudget budget(300);
    {
        const FolderLock lock(cad_.c_str(), budget);
        EXPECT_EQ(FolderLock::Outcome::WaitRanOut, lock.outcome());
    }
    EXPECT_EQ(0u, budget.remainingMs()) << "the wait that ran out was not taken from the budget";
    {
        const FolderLock lock((dir_ / "second cad").c_str(), budget);
        EXPECT_EQ(FolderLock::Outcome::WaitRanOut, lock.outcome());
    }
    {
        const FolderLock lock((dir_ / "free cad").c_str(), budget);
        EXPECT_TRUE(lock.held()) << "a free lock needs no time of the budget";
    }
    first.Kill();
    second.Kill();
}

TEST_F(FolderLockTest, TheLockIsFreeAgainOnceTheHolderLetsGo) {
    LockHolder holder(cad_, dir_ / "held", 300);
    ASSERT_TRUE(holder.WaitUntilHeld());
    FolderLock later(cad_.c_str(), 30000);
    EXPECT_TRUE(later.held());
    EXPECT_EQ(kProbeTrue, holder.Wait());
}

// A launcher killed while it prepares leaves the lock abandoned: the next
// one takes it over instead of waiting in vain.
TEST_F(FolderLockTest, AnAbandonedLockIsTakenOver) {
    LockHolder holder(cad_, dir_ / "held", 60000);
    ASSERT_TRUE(holder.WaitUntilHeld());
    holder.Kill();
    FolderLock later(cad_.c_str(), 1000);
    EXPECT_TRUE(later.held());
}

// A standard user's launcher and an administrator's share one lock. This
// process, the administrator, holds it; the user's probe says whether it
// took the lock before or after this process let go, and holds it then, so
// that this process can see it is the same lock.
TEST_F(FolderLockTest, AStandardUsersPreparationWaitsForTheAdministrators) {
    std::unique_ptr<FolderLock> administrator(new FolderLock(cad_.c_str(), 1000));
    ASSERT_TRUE(administrator->held());
    const std::string marks = dir_ / "marks";
    ASSERT_TRUE(testfs::MakeDirs(marks));
    testproc::Started user = testproc::StartAsStandardUser(Quote(ProbeExe()) + " lockorder " +
                                                           Quote(cad_) + " " + Quote(marks));
    ASSERT_TRUE(user.ok);
    auto markAppears = [&](const char* name) {
        return testwait::WaitUntil([&] { return testfs::Exists(marks + "\\" + name); }, 30000, 10,
                                   user.process);
    };
    // Let go once the user's probe has come to the lock.
    EXPECT_TRUE(markAppears("waiting"));
    ASSERT_TRUE(testfs::WriteFile(marks + "\\released", ""));
    administrator.reset();

    EXPECT_TRUE(markAppears("held"));
    EXPECT_EQ("after", ReadAll(marks + "\\held")) << "the user's probe did not wait";
    {
        FolderLock again(cad_.c_str(), 0);
        EXPECT_FALSE(again.held()) << "the user's probe holds a lock of another name";
    }
    ASSERT_TRUE(testfs::WriteFile(marks + "\\let go", ""));
    DWORD code = 0;
    ASSERT_TRUE(testproc::WaitAndClose(user, 30000, &code));
    EXPECT_EQ(static_cast<DWORD>(kProbeTrue), code);
}

// A preparation takes the lock of its folder before it touches anything:
// while another launcher holds it, nothing is copied, and the preparation
// goes on once that launcher lets go.
class PrepareUnderTheLock : public FolderLockTest {
protected:
    ScopedVendorKeys keys_;
    testfs::ScopedFolder dotnet_{SuiteFolder() + "\\dotnet"};
    testlog::CleanLog log_;
    cad_t record_ = {};
    std::unique_ptr<testfs::ScopedFile> module_;

    void SetUp() override {
        const std::string refusal = OwnSuiteRefusal();
        if (!refusal.empty()) {
            GTEST_SKIP() << refusal;
        }
        for (const char* name : kRuntimeFiles) {
            ASSERT_TRUE(testfs::WriteFile(dotnet_ / name, name));
        }
        ASSERT_TRUE(testfs::WriteFile(dotnet_ / suitefacts::kHostConfig, "host config"));
        ASSERT_TRUE(testfs::MakeDirs(cad_));
        record_.version = 2018;
        record_.subVersion = -1;
        ASSERT_TRUE(CopyText(record_.regKey, kProfileKey));
        ASSERT_TRUE(CopyText(record_.name, "ZWCAD 2018 [OndrelPrepareTest]"));
        ASSERT_TRUE(CopyText(record_.location, cad_.c_str()));
        ASSERT_TRUE(CopyText(record_.exePath, (cad_ + "\\ZWCAD.exe").c_str()));
    }

    // The menu module beside the program and the machine's profile key: a
    // preparation can then register the entry.
    void WithModuleAndMachineProfile() {
        module_.reset(new testfs::ScopedFile(LauncherFolder() + "\\Menu7.dll", "MZ menu"));
        ASSERT_TRUE(module_->ok());
        ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, kProfileKey));
    }

    bool Logged(const std::string& text) const {
        std::vector<std::string> texts = testlog::TextsOf(GetCurrentProcessId());
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // How many of this process's lines begin with `start`.
    size_t CountLoggedStart(const std::string& start) const {
        size_t count = 0;
        for (const std::string& text : testlog::TextsOf(GetCurrentProcessId())) {
            count += text.compare(0, start.size(), start) == 0 ? 1 : 0;
        }
        return count;
    }
};

TEST_F(PrepareUnderTheLock, APreparationWaitsForTheLauncherThatHoldsItsFolder) {
    std::unique_ptr<FolderLock> other(new FolderLock(cad_.c_str(), 1000));
    ASSERT_TRUE(other->held());
    std::thread preparation([&] { (void)record_.Prepare(); });
    // The preparation names its profile just before it asks for the lock.
    // This thread then adds a line of its own to the log, looks at the
    // folder and lets go: a preparation that waited says nothing and
    // touches nothing in between.
    const std::string preparing = std::string("preparing \"") + record_.name + "\"";
    const std::string lettingGo = "the other launcher lets go of the folder";
    bool arrived = testwait::WaitUntil([&] { return Logged(preparing); }, 30000);
    LogLine("%s", lettingGo.c_str());
    std::vector<std::string> whileHeld = testfs::Listing(cad_);
    other.reset();
    preparation.join();

    ASSERT_TRUE(arrived) << "the preparation never said it began";
    std::vector<std::string> texts = testlog::TextsOf(GetCurrentProcessId());
    auto begun = std::find(texts.begin(), texts.end(), preparing);
    ASSERT_TRUE(begun != texts.end() && begun + 1 != texts.end());
    EXPECT_EQ(lettingGo, *(begun + 1)) << "the preparation went on while the folder was held";
    EXPECT_TRUE(whileHeld.empty()) << "it copied while another launcher held the folder";
    for (const char* name : kRuntimeFiles) {
        EXPECT_EQ(name, ReadAll(cad_ + "\\" + name)) << "copied once the lock was free";
    }
}

// `record` prepared on a thread of its own, while the test's thread holds
// its folder or does another launcher's work.
class PreparationThread {
public:
    explicit PreparationThread(cad_t& record)
        : thread_([this, &record] {
              ready_ = record.Prepare();
              done_ = true;
          }) {}
    ~PreparationThread() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    PreparationThread(const PreparationThread&) = delete;
    PreparationThread& operator=(const PreparationThread&) = delete;

    [[nodiscard]] bool done() const { return done_.load(); }
    // Waits for the preparation; what it returned.
    bool Join() {
        thread_.join();
        return ready_;
    }

private:
    std::atomic<bool> done_{false};
    bool ready_ = false;
    std::thread thread_;
};

// A preparation that finds everything in place writes nothing, so it waits
// for nobody: it is done while another launcher still holds its folder.
TEST_F(PrepareUnderTheLock, APreparationWithNothingToWriteWaitsForNobody) {
    WithModuleAndMachineProfile();
    ASSERT_TRUE(record_.Prepare()) << "the first preparation did not make the profile ready";
    std::unique_ptr<FolderLock> other(new FolderLock(cad_.c_str(), 1000));
    ASSERT_TRUE(other->held());
    PreparationThread preparation(record_);
    const bool finished = testwait::WaitUntil([&] { return preparation.done(); }, 20000);
    other.reset();
    EXPECT_TRUE(preparation.Join());
    EXPECT_TRUE(finished) << "it waited for the folder with nothing to write";
}

// What another launcher does while it holds the folder: the probe, asking
// for no lock, copies the runtime files and the host's configuration, and
// writes the entry.
long ProbeCopies(const std::string& cad) {
    const std::string probe = Quote(ProbeExe());
    const long copied =
        testproc::Run(probe + " runtime " + Quote(cad) + " " + Quote("..\\dotnet"), 30000, false);
    const long configured = testproc::Run(probe + " hostconfig " + Quote(cad), 30000, false);
    return copied == kProbeTrue ? configured : copied;
}

long ProbeRegisters(const char* regKey) {
    return testproc::Run(Quote(ProbeExe()) + " register " + Quote(regKey) + " " + Quote("") + " 0",
                         30000, false);
}

// A preparation that has something to write waits for the launcher holding
// its folder and then looks again: what that launcher put in place meanwhile
// is not copied or registered a second time, whether the files and the
// entry were to do or only the entry.
TEST_F(PrepareUnderTheLock, WhatAnotherLauncherDidMeanwhileIsNotDoneAgain) {
    WithModuleAndMachineProfile();
    for (const bool filesInPlace : {false, true}) {
        SCOPED_TRACE(filesInPlace ? "only the entry to do" : "the files and the entry to do");
        testlog::CleanLog log;
        (void)testreg::DeleteTree(HKEY_LOCAL_MACHINE, std::string(kProfileKey) + "\\Applications");
        for (const std::string& name : testfs::Listing(cad_)) {
            ASSERT_TRUE(DeleteFileA((cad_ + "\\" + name).c_str()));
        }
        if (filesInPlace) {
            ASSERT_EQ(kProbeTrue, ProbeCopies(cad_));
        }
        std::unique_ptr<FolderLock> other(new FolderLock(cad_.c_str(), 1000));
        ASSERT_TRUE(other->held());
        PreparationThread preparation(record_);
        const std::string preparing = std::string("preparing \"") + record_.name + "\"";
        const bool arrived = testwait::WaitUntil([&] { return Logged(preparing); }, 30000);
        Sleep(300);
        const long copied = filesInPlace ? kProbeTrue : ProbeCopies(cad_);
        const long registered = ProbeRegisters(record_.regKey);
        const bool waited = !preparation.done();
        other.reset();
        const bool ready = preparation.Join();

        ASSERT_TRUE(arrived) << "the preparation never said it began";
        EXPECT_EQ(kProbeTrue, copied);
        EXPECT_EQ(kProbeTrue, registered);
        EXPECT_TRUE(waited) << "it did not wait for the folder it had something to write into";
        EXPECT_TRUE(ready);
        EXPECT_EQ(0u, CountLoggedStart("  runtime file: copied "))
            << "a file the other launcher copied was copied again";
        EXPECT_EQ(0u, CountLoggedStart("  registration: wrote "))
            << "the entry the other launcher wrote was written again";
    }
}

}  // namespace
