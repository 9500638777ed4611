// What the preparation's steps write into the diagnostic log: each failure
// with the key or file it concerns and the system's error, and what was
// done. Registry failures come from DACLs, file failures from files held
// open and folders in a file's place, as on real machines.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "prepare/file_sync.h"
#include "prepare/loader_registration.h"
#include "prepare_fixtures.h"
#include "tests/support/case_names.h"
#include "tests/support/launcher_log.h"

namespace {

using testcase::operator<<;

using namespace preptest;

const app_t kMenu = {kEntryName, "Menu7"};
// The log puts the hive in front of the path, while the registry helpers take the hive as a
// separate argument, so these three strings are for comparing log text. Each is built from the one
// above it, so their order matters.
const std::string kMachineProfile = std::string("HKLM\\") + kProfileKey;
const std::string kMachineApps = kMachineProfile + "\\Applications";
const std::string kMachineEntry = kMachineApps + "\\" + kEntryName;

std::string Dll() {
    return LauncherFolder() + "\\Menu7.dll";
}

// The tests compare this whole list with the one they expect, so an extra line, a missing line or
// a different order fails them.
std::vector<std::string> Texts() {
    return testlog::TextsOf(GetCurrentProcessId());
}

// How far the machine's profile lets the write go.
enum class Machine { NoProfile, ProfileReadOnly, ApplicationsReadOnly, EntryReadOnly };

struct RegistrationCase {
    const char* label;
    Machine machine;
    std::string line;  // what the log must say
};

// The members are built in this order and destroyed in reverse, so the log is set up before the
// keys and the module file and outlasts both.
class RegistrationLog : public ::testing::TestWithParam<RegistrationCase> {
protected:
    testlog::CleanLog log_;
    ScopedVendorKeys keys_;
    // The module must exist for a refusal to show at the entry. Without it RegisterLoader
    // registers nothing and returns true, as SaysWhenThereIsNoMenuModuleToRegister shows.
    testfs::ScopedFile module_{Dll(), "MZ menu"};
};

TEST_P(RegistrationLog, NamesTheKeyThatRefusedTheWriteAndWhy) {
    ASSERT_TRUE(module_.ok());
    const std::string apps = std::string(kProfileKey) + "\\Applications";
    const std::string entry = apps + "\\" + kEntryName;
    switch (GetParam().machine) {
        // Nothing is created, and keys_ has cleared the test profile. RegisterLoader does not make
        // a missing profile itself; it reports ERROR_FILE_NOT_FOUND for it.
        case Machine::NoProfile:
            break;
        case Machine::ProfileReadOnly:
            // The key must exist before its DACL can be replaced, so each case creates first and
            // restricts second.
            ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, kProfileKey));
            ASSERT_TRUE(
                testreg::SetKeySddl(HKEY_LOCAL_MACHINE, kProfileKey, testreg::kReadOnlySddl));
            break;
        case Machine::ApplicationsReadOnly:
            // Only the deeper key is restricted. The profile above it keeps its ordinary rights,
            // so opening it succeeds and the refusal comes one level down.
            ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, apps));
            ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, apps, testreg::kReadOnlySddl));
            break;
        case Machine::EntryReadOnly:
            // The entry exists already but holds no values. Being refused write access to it is
            // still logged as "cannot create".
            ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, entry));
            ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, entry, testreg::kReadOnlySddl));
            break;
    }

    EXPECT_FALSE(RegisterLoader(kProfileKey, "", false, kMenu));

    // A refusal ends the registration with exactly one line; no "record" or "wrote" line may stand
    // beside it.
    EXPECT_EQ(std::vector<std::string>{GetParam().line}, Texts());
}

// The system's texts come from ErrorText, because Windows words them in its display language. The
// three access-denied rows differ in the key named and in the verb: "open", "open or create",
// "create".
INSTANTIATE_TEST_SUITE_P(
    Refusals, RegistrationLog,
    ::testing::Values(
        RegistrationCase{"NoMachineProfile", Machine::NoProfile,
                         "  registration: cannot open " + kMachineProfile +
                             " for writing: " + testlog::ErrorText(ERROR_FILE_NOT_FOUND)},
        RegistrationCase{"ProfileReadOnly", Machine::ProfileReadOnly,
                         "  registration: cannot open " + kMachineProfile +
                             " for writing: " + testlog::ErrorText(ERROR_ACCESS_DENIED)},
        RegistrationCase{"ApplicationsReadOnly", Machine::ApplicationsReadOnly,
                         "  registration: cannot open or create " + kMachineApps + ": " +
                             testlog::ErrorText(ERROR_ACCESS_DENIED)},
        RegistrationCase{"EntryReadOnly", Machine::EntryReadOnly,
                         "  registration: cannot create " + kMachineEntry + ": " +
                             testlog::ErrorText(ERROR_ACCESS_DENIED)}),
    testcase::ByLabel());

// The fixture places no module file, since the tests below differ in whether one lies beside the
// program.
class RegistrationOutcomeLog : public ::testing::Test {
protected:
    testlog::CleanLog log_;
    ScopedVendorKeys keys_;
};

TEST_F(RegistrationOutcomeLog, SaysWhatWasWrittenAndThatANewWriteWasNotNeeded) {
    testfs::ScopedFile module(Dll(), "MZ menu");
    ASSERT_TRUE(module.ok());
    // Only the profile is made, so the first call has to create "Applications" itself, and the
    // "record" line reports that.
    ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, kProfileKey));

    ASSERT_TRUE(RegisterLoader(kProfileKey, "", false, kMenu));
    // The entry now holds what would be written, so this call also returns true and adds just the
    // "already names" line. "Applications" exists by now, so there is no second "record" line.
    ASSERT_TRUE(RegisterLoader(kProfileKey, "", false, kMenu));

    EXPECT_EQ(
        (std::vector<std::string>{"  record: " + kMachineApps + " made",
                                  "  registration: wrote " + kMachineEntry + ", LOADER = " + Dll(),
                                  "  registration: " + kMachineEntry + " already names " + Dll()}),
        Texts());
}

TEST_F(RegistrationOutcomeLog, SaysWhenThereIsNoMenuModuleToRegister) {
    ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, kProfileKey));
    // A Menu7.dll lying here would be registered and give other lines, so its absence is checked
    // first.
    ASSERT_FALSE(testfs::Exists(Dll()));

    // A missing module counts as success, and "Applications" is made all the same.
    ASSERT_TRUE(RegisterLoader(kProfileKey, "", false, kMenu));

    EXPECT_EQ((std::vector<std::string>{
                  "  record: " + kMachineApps + " made",
                  "  registration: no menu module at " + Dll() + ", nothing registered"}),
              Texts());
}

TEST_F(RegistrationOutcomeLog, SaysWhyTheUsersProfileDoesNotListTheAddOn) {
    const std::string entry = std::string(kProfileKey) + "\\Applications\\" + kEntryName;
    // With no entry under HKEY_CURRENT_USER the reason logged is the system's error, not a
    // comparison of values.
    EXPECT_FALSE(IsLoaderRegistered(kProfileKey, "", false, kMenu));
    ASSERT_TRUE(testreg::SetDword(HKEY_CURRENT_USER, entry, "LOADCTRLS", 2));
    // The extension is what is wrong here: the user's entry must name Menu7.zrx, while Menu7.dll
    // is what the machine's entry holds.
    ASSERT_TRUE(testreg::SetString(HKEY_CURRENT_USER, entry, "LOADER", Dll()));
    EXPECT_FALSE(IsLoaderRegistered(kProfileKey, "", false, kMenu));

    const std::string userEntry = std::string("HKCU\\") + entry;
    EXPECT_EQ((std::vector<std::string>{
                  "  not listed for this user: " + userEntry + ": " +
                      testlog::ErrorText(ERROR_FILE_NOT_FOUND),
                  "  not listed for this user: " + userEntry +
                      " does not hold LOADCTRLS (REG_DWORD) and LOADER (REG_SZ) = " +
                      LauncherFolder() + "\\Menu7.zrx"}),
              Texts());
}

// ---------------------------------------------------------------------------
// The runtime files.

class FileLog : public ::testing::Test {
protected:
    testlog::CleanLog log_;
    testfs::TempDir dir_;
    std::string Source() const { return dir_ / "src\\WMSOndrel7.dll"; }
    std::string Dest() const { return dir_ / "cad\\WMSOndrel7.dll"; }
    bool Sync() {
        // The destination folder comes before the source folder, and the file's name is given once
        // for both.
        return SyncFile((dir_ / "cad").c_str(), (dir_ / "src").c_str(), "WMSOndrel7.dll", true);
    }
};

TEST_F(FileLog, ADestinationInUseIsNamedWithTheSharingError) {
    // The two contents differ so that a copy is needed. With equal files Sync would succeed
    // without a line, as the last test here shows.
    ASSERT_TRUE(testfs::WriteFile(Source(), "new bytes"));
    ASSERT_TRUE(testfs::WriteFile(Dest(), "old"));
    // The hold lasts to the end of the test body and ends before dir_ is destroyed, so the file is
    // free again when the folder is removed.
    testfs::HeldOpen inUse(Dest());
    ASSERT_TRUE(inUse.ok());

    EXPECT_FALSE(Sync());

    EXPECT_EQ(std::vector<std::string>{"  runtime file: cannot write " + Dest() + ": " +
                                       testlog::ErrorText(ERROR_SHARING_VIOLATION)},
              Texts());
}

// The system says "access denied" for a folder under the source's name;
// the log says what it is.
TEST_F(FileLog, ASourceThatIsAFolderIsNamedAsOne) {
    ASSERT_TRUE(testfs::MakeDirs(Source()));
    // The destination folder is in order, which leaves the source as the one thing that can fail.
    ASSERT_TRUE(testfs::MakeDirs(dir_ / "cad"));

    EXPECT_FALSE(Sync());

    EXPECT_EQ(std::vector<std::string>{"  runtime file: cannot read " + Source() +
                                       ": a folder stands where a file belongs"},
              Texts());
}

TEST_F(FileLog, ACopyIsNamedAndAFileUpToDateSaysNothing) {
    ASSERT_TRUE(testfs::WriteFile(Source(), "new bytes"));
    ASSERT_TRUE(testfs::MakeDirs(dir_ / "cad"));

    EXPECT_TRUE(Sync());
    // The second call finds the copy identical and returns true without logging, so the list below
    // holds a single line for two calls.
    EXPECT_TRUE(Sync());

    EXPECT_EQ(std::vector<std::string>{"  runtime file: copied " + Source() + " to " + Dest()},
              Texts());
}

}  // namespace
