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
#include "tests/support/platform.h"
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
        FirstLineCase{"AStampWithLettersForDigits",
                      kMark + "2026-I2-3l 17:59:59.123 [4242] Ondrel v7 deployment log\r\n", false},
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

// Another run turned the log over while this one held it open: the held
// file is the kept one now, and the next line goes to the file that has
// the log's name, not after the lines already kept.
TEST_F(GuardedLog, FollowsTheLogThatAnotherRunTurnedOver) {
    ASSERT_TRUE(LogToGuardedFile(Wide(file_).c_str(), kFirstLine)) << LogProblem();
    LogLine("before the turn");
    ASSERT_TRUE(MoveFileExA(file_.c_str(), (file_ + ".1").c_str(), MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(testfs::WriteFile(
        file_, kMark + "2024-01-01 00:00:00.000 [1] Ondrel v7 deployment log\r\n"));
    LogLine("after the turn");
    LogClose();
    EXPECT_STREQ("", LogProblem());
    EXPECT_EQ((std::vector<std::string>{"Ondrel v7 deployment log", "before the turn"}),
              testlog::TextsOf(GetCurrentProcessId(), file_ + ".1"));
    EXPECT_EQ(std::vector<std::string>{"after the turn"},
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

// The kept name is looked at again when the log turns over: a file put
// there after the log was opened keeps the full log from turning over
// onto it.
TEST_F(GuardedLog, AKeptNameTakenAfterTheStartIsLookedAtAtTheTurn) {
    const std::string earlier = FullLog();
    ASSERT_TRUE(testfs::WriteFile(file_, earlier));
    ASSERT_TRUE(LogToGuardedFile(Wide(file_).c_str(), kFirstLine)) << LogProblem();
    ASSERT_TRUE(testfs::WriteFile(file_ + ".1", "other bytes"));
    LogLine("a line that does not fit any more");
    LogClose();
    std::string kept;
    ASSERT_TRUE(testfs::ReadFile(file_ + ".1", kept));
    EXPECT_EQ("other bytes", kept);
    std::string now;
    ASSERT_TRUE(testfs::ReadFile(file_, now));
    EXPECT_TRUE(earlier == now);
    EXPECT_NE(std::string::npos, std::string(LogProblem()).find(file_ + ".1")) << LogProblem();
}

// The log turns over within the folder it checked and holds open: a
// folder put in its place afterwards (here by this process, which may)
// is not touched, neither its log nor its kept name.
TEST_F(GuardedLog, TheTurnStaysInTheFolderItChecked) {
    const std::string folder = dir_ / "logs";
    const std::string moved = dir_ / "moved";
    if (testplatform::RunningOnWine()) {
        GTEST_SKIP() << "Wine renames an open file by the path it was opened by, not by its "
                        "handle";
    }
    ASSERT_TRUE(testfs::MakeDirs(folder));
    const std::string earlier = FullLog();
    ASSERT_TRUE(testfs::WriteFile(folder + "\\deploy.log", earlier));
    ASSERT_TRUE(LogToGuardedFile(Wide(folder + "\\deploy.log").c_str(), kFirstLine))
        << LogProblem();
    if (!MoveFileA(folder.c_str(), moved.c_str())) {
        GTEST_SKIP() << "the system keeps a folder with an open file from being renamed (error "
                     << GetLastError() << "): nobody can put another in its place";
    }
    const std::string planted = FullLog("planted");
    ASSERT_TRUE(testfs::MakeDirs(folder));
    ASSERT_TRUE(testfs::WriteFile(folder + "\\deploy.log", planted));
    LogLine("a line that does not fit any more");
    LogClose();
    std::string now;
    ASSERT_TRUE(testfs::ReadFile(folder + "\\deploy.log", now));
    EXPECT_TRUE(planted == now) << "the log put in the folder's place was written or turned";
    EXPECT_FALSE(testfs::Exists(folder + "\\deploy.log.1"));
    std::string kept;
    ASSERT_TRUE(testfs::ReadFile(moved + "\\deploy.log.1", kept));
    EXPECT_TRUE(earlier == kept);
    EXPECT_EQ(
        (std::vector<std::string>{"Ondrel v7 deployment log", "a line that does not fit any more"}),
        testlog::TextsOf(GetCurrentProcessId(), moved + "\\deploy.log"));
}

// A link at the log file itself, to a file elsewhere that is not there
// yet: refused, and nothing is made through it. (A link to a file that is
// there is refused by its handle, which Windows shows as a link; Wine
// shows such a link as the file it leads to.)
TEST_F(GuardedLog, ALinkAtTheFileItselfIsRefused) {
    if (!testplatform::RunningOnWine()) {
        GTEST_SKIP() << "plants the link with the Unix tools through Wine";
    }
    const std::string elsewhere = dir_ / "elsewhere";
    ASSERT_TRUE(testfs::MakeDirs(elsewhere));
    // Made to a file that is there, which then goes.
    ASSERT_TRUE(testfs::WriteFile(elsewhere + "\\victim.log", ""));
    testfs::ScopedUnixLink link(elsewhere + "\\victim.log", file_);
    ASSERT_TRUE(link.ok());
    ASSERT_TRUE(testfs::RemoveTree(elsewhere + "\\victim.log"));
    EXPECT_FALSE(LogToGuardedFile(Wide(file_).c_str(), kFirstLine));
    LogLine("lost");
    LogClose();
    EXPECT_EQ(std::vector<std::string>{}, testfs::Listing(elsewhere)) << "made through the link";
    EXPECT_NE(std::string::npos, std::string(LogProblem()).find(file_ + ": ")) << LogProblem();
}

// The machine's log as an earlier version left it may begin with any line
// of a run (a file turned over begins mid-way): it is the machine's log
// all the same, and appended to.
TEST_F(GuardedLog, TheMachinesLogOfAnEarlierVersionIsAppendedTo) {
    ASSERT_TRUE(LogToGuardedFolder(Wide(dir_.path()).c_str(), L"deploy.log", kFirstLine))
        << LogProblem();
    LogClose();
    const std::string file = dir_ / "Brassel\\Ondrel v7\\deploy.log";
    const std::string older = kMark + "2024-01-01 00:00:00.000 [12] profiles found: 2\r\n";
    ASSERT_TRUE(testfs::WriteFile(file, older));
    ASSERT_TRUE(LogToGuardedFolder(Wide(dir_.path()).c_str(), L"deploy.log", kFirstLine))
        << LogProblem();
    LogLine("appended");
    LogClose();
    std::string now;
    ASSERT_TRUE(testfs::ReadFile(file, now));
    EXPECT_EQ(0u, now.find(older));
    EXPECT_EQ((std::vector<std::string>{"appended"}),
              testlog::TextsOf(GetCurrentProcessId(), file));
}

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

// A log folder made in a folder whose entries let users add files to all
// it holds (as %ProgramData% does) inherits none of them: its DACL is
// protected.
TEST(LogFolderDescriptor, IsProtectedFromTheEntriesAbove) {
    PSECURITY_DESCRIPTOR made = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        kLogFolderDescriptor, SDDL_REVISION_1, &made, nullptr));
    unique_hlocal madeOwned(made);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(made, &control, &revision));
    EXPECT_NE(0, control & SE_DACL_PROTECTED) << "the folder would take the entries above it";
}

// The same as the system composes the new folder's descriptor from the
// one above and the one given, where it does (Wine gives no such
// composition): what results still passes the rule for a standard user.
TEST(LogFolderDescriptor, ComposedUnderAFolderUsersMayAddToPassesTheRule) {
    PSECURITY_DESCRIPTOR made = nullptr;
    PSECURITY_DESCRIPTOR parent = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        kLogFolderDescriptor, SDDL_REVISION_1, &made, nullptr));
    unique_hlocal madeOwned(made);
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"O:SYG:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)", SDDL_REVISION_1,
        &parent, nullptr));
    unique_hlocal parentOwned(parent);
    unique_handle token;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()));
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                               FILE_ALL_ACCESS};
    PSECURITY_DESCRIPTOR child = nullptr;
    ASSERT_TRUE(CreatePrivateObjectSecurity(parent, made, &child, TRUE, token.get(), &mapping));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    const bool composed =
        GetSecurityDescriptorDacl(child, &present, &dacl, &defaulted) && present && dacl != nullptr;
    ChangeRefusal why;
    CheckingAccount standardUser;
    const bool passes = composed && DescriptorLetsOnlyAdministratorsChange(
                                        child, FILE_ATTRIBUTE_DIRECTORY, standardUser, why);
    DestroyPrivateObjectSecurity(&child);
    if (!composed) {
        GTEST_SKIP() << "the system composes no DACL for a new object here";
    }
    EXPECT_TRUE(passes) << why.account << " " << why.what;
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
