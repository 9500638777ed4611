// The deployment tool's log, guarded against being led to another file:
// a file named whole is written only when it is one of its logs, as its
// first line tells; a full log turns over only onto a kept file that may
// go; the folders it makes let standard users read and nothing more.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <string>
#include <vector>

#include "common/admin_only.h"
#include "common/log.h"
#include "common/paths.h"
#include "common/scoped.h"
#include "tests/support/case_names.h"
#include "tests/support/files.h"
#include "tests/support/launcher_log.h"
#include "tests/support/process.h"

namespace {

using testcase::operator<<;

const std::string kMark = "\xEF\xBB\xBF";
constexpr LogFirstLine kFirstLine = {"Ondrel v7 deployment log", "start: ondrel_deploy"};

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// What a file holds at its start, and whether that makes it a log of the
// deployment tool.
struct FirstLineCase {
    const char* label;
    std::string bytes;
    bool isLog;
};

class FirstLine : public ::testing::TestWithParam<FirstLineCase> {
protected:
    testfs::TempDir dir_;
};

TEST_P(FirstLine, TellsALogOfTheTool) {
    const std::string file = dir_ / "named.log";
    ASSERT_TRUE(testfs::WriteFile(file, GetParam().bytes));
    unique_hfile opened(CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(opened);
    EXPECT_EQ(GetParam().isLog, BeginsAsLog(opened.get(), kFirstLine));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, FirstLine,
    ::testing::Values(
        FirstLineCase{"ThisVersionsMark",
                      kMark + "2026-12-31 17:59:59.123 [4242] Ondrel v7 deployment log\r\nx", true},
        FirstLineCase{"AnEarlierVersionsStart",
                      kMark + "2025-01-02 03:04:05.006 [7] start: ondrel_deploy32 1.0.0.8, 32-bit",
                      true},
        FirstLineCase{"NoUtf8Mark", "2026-12-31 17:59:59.123 [4242] Ondrel v7 deployment log\r\n",
                      false},
        FirstLineCase{"AStampOfAnotherShape",
                      kMark + "2026-12-31 17:59:59 [4242] Ondrel v7 deployment log\r\n", false},
        FirstLineCase{"TheLaunchersLog",
                      kMark + "2026-12-31 17:59:59.123 [4242] start: ondrel_launcher 1.0.0.8\r\n",
                      false},
        FirstLineCase{"TheMarkLaterOnly",
                      kMark + "2026-12-31 17:59:59.123 [4242] x\r\nOndrel v7 deployment log\r\n",
                      false},
        FirstLineCase{"AProgram", std::string("MZ\x90\0\3\0\0\0", 8), false},
        FirstLineCase{"AConfiguration", "<?xml version=\"1.0\"?>\r\n<configuration/>\r\n", false},
        FirstLineCase{"Empty", "", false}),
    testcase::ByLabel());

// A log of the tool's own, full: the next line turns it over.
std::string FullLog(const char* run = "an earlier run") {
    std::string log = kMark + "2024-01-01 00:00:00.000 [1] Ondrel v7 deployment log\r\n";
    while (log.size() + 64 < kLogLimit) {
        log += std::string("2024-01-01 00:00:00.000 [1] ") + run + "\r\n";
    }
    log.resize(kLogLimit - 8);
    return log;
}

class GuardedLog : public ::testing::Test {
protected:
    void TearDown() override {
        LogClose();
        wchar_t base[MAX_PATH];
        ASSERT_TRUE(GetLocalAppDataFolder(base));
        ASSERT_TRUE(LogToProductFolder(base, L"lanzador.log"));
        EXPECT_STREQ("", LogProblem()) << "the launcher's own log has no problem to tell";
    }

    testlog::CleanLog launchers_;
    testfs::TempDir dir_;
    const std::string file_ = dir_ / "deploy.log";
};

TEST_F(GuardedLog, ANewFileBeginsWithItsMark) {
    ASSERT_TRUE(LogToGuardedFile(Wide(file_).c_str(), kFirstLine)) << LogProblem();
    LogLine("first");
    LogClose();
    EXPECT_EQ((std::vector<std::string>{"Ondrel v7 deployment log", "first"}),
              testlog::TextsOf(GetCurrentProcessId(), file_));
    std::string bytes;
    ASSERT_TRUE(testfs::ReadFile(file_, bytes));
    EXPECT_EQ(0u, bytes.find(kMark));
    EXPECT_EQ(std::string::npos, bytes.find(kMark, 1));
}

TEST_F(GuardedLog, AFullLogTurnsOverOntoAKeptLogOfItsOwn) {
    const std::string earlier = FullLog();
    ASSERT_TRUE(testfs::WriteFile(file_, earlier));
    ASSERT_TRUE(testfs::WriteFile(file_ + ".1", FullLog("the run before")));
    ASSERT_TRUE(LogToGuardedFile(Wide(file_).c_str(), kFirstLine)) << LogProblem();
    LogLine("a line that does not fit any more");
    LogClose();
    std::string kept;
    ASSERT_TRUE(testfs::ReadFile(file_ + ".1", kept));
    EXPECT_TRUE(earlier == kept);
    EXPECT_STREQ("", LogProblem());
    EXPECT_EQ(
        (std::vector<std::string>{"Ondrel v7 deployment log", "a line that does not fit any more"}),
        testlog::TextsOf(GetCurrentProcessId(), file_));
}

// A full log whose kept name holds what is not one of its logs, or a
// second name of another file: nothing turns over, nothing is written,
// and why is told.
struct KeptCase {
    const char* label;
    bool secondName;  // else a file of other bytes
};

class KeptName : public GuardedLog, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptName, KeepsAFullLogFromTurningOver) {
    const std::string other = dir_ / "other.dat";
    ASSERT_TRUE(testfs::WriteFile(other, GetParam().secondName ? FullLog() : "other bytes"));
    if (GetParam().secondName) {
        ASSERT_TRUE(CreateHardLinkA((file_ + ".1").c_str(), other.c_str(), nullptr));
    } else {
        ASSERT_TRUE(testfs::Copy(other, file_ + ".1"));
    }
    const std::string earlier = FullLog();
    ASSERT_TRUE(testfs::WriteFile(file_, earlier));
    EXPECT_FALSE(LogToGuardedFile(Wide(file_).c_str(), kFirstLine));
    LogLine("a line that does not fit any more");
    LogClose();
    std::string now;
    ASSERT_TRUE(testfs::ReadFile(file_, now));
    EXPECT_TRUE(earlier == now);
    std::string kept;
    ASSERT_TRUE(testfs::ReadFile(other, kept));
    EXPECT_EQ(GetParam().secondName ? FullLog() : "other bytes", kept);
    EXPECT_NE(std::string::npos, std::string(LogProblem()).find(file_ + ".1")) << LogProblem();
}

INSTANTIATE_TEST_SUITE_P(Kept, KeptName,
                         ::testing::Values(KeptCase{"NotALog", false},
                                           KeptCase{"ASecondNameOfALog", true}),
                         testcase::ByLabel());

// A file the log was to go to, in a folder that is not there: nothing is
// made, and why is told.
TEST_F(GuardedLog, AFileInAFolderThatIsNotThereIsToldOfAndNotMade) {
    const std::string file = dir_ / "no such folder\\deploy.log";
    EXPECT_FALSE(LogToGuardedFile(Wide(file).c_str(), kFirstLine));
    LogLine("lost");
    EXPECT_FALSE(testfs::Exists(dir_ / "no such folder"));
    EXPECT_NE(std::string::npos, std::string(LogProblem()).find(file)) << LogProblem();
}

TEST_F(GuardedLog, BothProductFoldersAreMadeAndThenUsed) {
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(LogToGuardedFolder(Wide(dir_.path()).c_str(), L"deploy.log", kFirstLine))
            << LogProblem();
        LogLine("run %d", run);
        LogClose();
    }
    const std::string file = dir_ / "Brassel\\Ondrel v7\\deploy.log";
    EXPECT_EQ((std::vector<std::string>{"Ondrel v7 deployment log", "run 0", "run 1"}),
              testlog::TextsOf(GetCurrentProcessId(), file));
}

TEST_F(GuardedLog, AFileWhereTheFolderGoesIsRefused) {
    ASSERT_TRUE(testfs::WriteFile(dir_ / "Brassel", "not a folder"));
    EXPECT_FALSE(LogToGuardedFolder(Wide(dir_.path()).c_str(), L"deploy.log", kFirstLine));
    EXPECT_NE(std::string::npos, std::string(LogProblem()).find("Brassel: is no folder"))
        << LogProblem();
}

// The permissions the log's folders are made with, which Wine does not
// keep: they pass the rule for every account that checks, and a standard
// user may read there and change nothing.
TEST(LogFolderDescriptor, LetsOnlyAdministratorsChangeAndUsersRead) {
    std::wstring sddl = kLogFolderDescriptor;
    ASSERT_EQ(0u, sddl.find(L"O:BA"));
    // AccessCheck asks for a primary group as well.
    sddl.insert(4, L"G:SY");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    unique_hlocal owned(descriptor);
    unique_handle restricted;
    unique_handle impersonation;
    ASSERT_TRUE(testproc::MakeStandardUserToken(restricted));
    ASSERT_TRUE(DuplicateTokenEx(restricted.get(), TOKEN_QUERY | TOKEN_IMPERSONATE, nullptr,
                                 SecurityImpersonation, TokenImpersonation, impersonation.put()));
    BYTE user[SECURITY_MAX_SID_SIZE];
    CheckingAccount account;
    ASSERT_TRUE(ReadCheckingAccount(impersonation.get(), user, account));
    // A standard user without Administrators in the token at all.
    account.administrator = false;
    ChangeRefusal why;
    EXPECT_TRUE(
        DescriptorLetsOnlyAdministratorsChange(descriptor, FILE_ATTRIBUTE_DIRECTORY, account, why))
        << why.account << " " << why.what;

    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                               FILE_ALL_ACCESS};
    struct Right {
        ACCESS_MASK right;
        bool granted;
    };
    const Right rights[] = {
        {FILE_LIST_DIRECTORY, true},
        {FILE_ADD_FILE, false},
        {FILE_ADD_SUBDIRECTORY, false},
        {FILE_DELETE_CHILD, false},
        {DELETE, false},
        {WRITE_DAC, false},
        {WRITE_OWNER, false},
        {FILE_WRITE_ATTRIBUTES, false},
    };
    for (const Right& r : rights) {
        PRIVILEGE_SET privileges;
        DWORD privilegesLength = sizeof(privileges);
        DWORD granted = 0;
        BOOL status = FALSE;
        ASSERT_TRUE(AccessCheck(descriptor, impersonation.get(), r.right, &mapping, &privileges,
                                &privilegesLength, &granted, &status));
        EXPECT_EQ(r.granted, status != FALSE) << "right 0x" << std::hex << r.right;
    }
}

}  // namespace
