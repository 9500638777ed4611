#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "common/registry.h"
#include "common/scoped.h"
#include "prepare/loader_registration.h"
#include "prepare/step_failures.h"
#include "prepare/suite_trust.h"
#include "prepare_fixtures.h"
#include "tests/support/case_names.h"
#include "tests/support/process.h"

namespace {

using testcase::operator<<;

using namespace preptest;

const app_t kMenu = {kEntryName, "Menu7"};

std::string EntryKey(const std::string& appsParent = "") {
    std::string key = std::string(kProfileKey) + "\\";
    if (!appsParent.empty()) {
        key += appsParent + "\\";
    }
    return key + "Applications\\" + kEntryName;
}

std::string ExpectedZrx() {
    return LauncherFolder() + "\\Menu7.zrx";
}

std::string ExpectedDll() {
    return LauncherFolder() + "\\Menu7.dll";
}

std::string DwordBytes(DWORD value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

std::string Terminated(const std::string& text) {
    return text + std::string(1, '\0');
}

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

struct StoredValue {
    const char* name;
    DWORD type;
    std::string data;  // stored byte for byte
};

void Store(HKEY root, const std::string& key, const std::vector<StoredValue>& values) {
    ASSERT_TRUE(testreg::CreateKey(root, key));
    for (const StoredValue& value : values) {
        ASSERT_TRUE(testreg::SetRaw(root, key, value.name, value.type, value.data.data(),
                                    static_cast<DWORD>(value.data.size())));
    }
}

// ---------------------------------------------------------------------------
// What the test accepts in the user's entry.

struct EntryCase {
    const char* label;
    std::vector<StoredValue> (*values)(const std::string& zrx);
    bool registered;
};

std::vector<StoredValue> Good(DWORD loadControls, const std::string& loader) {
    return {{"LOADCTRLS", REG_DWORD, DwordBytes(loadControls)},
            {"LOADER", REG_SZ, Terminated(loader)}};
}

const EntryCase kEntryCases[] = {
    {"ExpectedPath", [](const std::string& zrx) { return Good(2, zrx); }, true},
    {"LoadControlsZero", [](const std::string& zrx) { return Good(0, zrx); }, true},
    {"LoadControlsAnyNumber", [](const std::string& zrx) { return Good(0xFFFFFFFFu, zrx); }, true},
    {"LoadControlsAsText",
     [](const std::string& zrx) {
         return std::vector<StoredValue>{{"LOADCTRLS", REG_SZ, Terminated("2")},
                                         {"LOADER", REG_SZ, Terminated(zrx)}};
     },
     false},
    {"NoLoadControls",
     [](const std::string& zrx) {
         return std::vector<StoredValue>{{"LOADER", REG_SZ, Terminated(zrx)}};
     },
     false},
    {"LoaderInOtherCase", [](const std::string& zrx) { return Good(2, Upper(zrx)); }, true},
    {"LoaderNamingTheDll",
     [](const std::string& zrx) { return Good(2, zrx.substr(0, zrx.size() - 4) + ".dll"); }, false},
    {"LoaderExpandable",
     [](const std::string& zrx) {
         return std::vector<StoredValue>{{"LOADCTRLS", REG_DWORD, DwordBytes(2)},
                                         {"LOADER", REG_EXPAND_SZ, Terminated(zrx)}};
     },
     false},
    {"NoLoader",
     [](const std::string&) {
         return std::vector<StoredValue>{{"LOADCTRLS", REG_DWORD, DwordBytes(2)}};
     },
     false},
    // The expected path in front, padded past the 260 bytes the query takes.
    {"LoaderOver260Bytes",
     [](const std::string& zrx) {
         std::string data = Terminated(zrx);
         data.resize(300, 'x');
         return std::vector<StoredValue>{{"LOADCTRLS", REG_DWORD, DwordBytes(2)},
                                         {"LOADER", REG_SZ, data}};
     },
     false},
    {"LoaderWithoutTerminator",
     [](const std::string& zrx) {
         return std::vector<StoredValue>{{"LOADCTRLS", REG_DWORD, DwordBytes(2)},
                                         {"LOADER", REG_SZ, zrx}};
     },
     true},
    {"LoaderWithoutTerminatorOneShort",
     [](const std::string& zrx) {
         return std::vector<StoredValue>{{"LOADCTRLS", REG_DWORD, DwordBytes(2)},
                                         {"LOADER", REG_SZ, zrx.substr(0, zrx.size() - 1)}};
     },
     false},
    {"LoaderLongerThanThePath", [](const std::string& zrx) { return Good(2, zrx + ".bak"); },
     false},
    {"LoaderOfAnotherFolder", [](const std::string&) { return Good(2, "C:\\Otro\\Menu7.zrx"); },
     false},
    {"LoaderOfNoBytes",
     [](const std::string&) {
         return std::vector<StoredValue>{{"LOADCTRLS", REG_DWORD, DwordBytes(2)},
                                         {"LOADER", REG_SZ, std::string()}};
     },
     false},
};

class LoaderEntryTest : public ::testing::TestWithParam<EntryCase> {
protected:
    ScopedVendorKeys keys_;
};

TEST_P(LoaderEntryTest, AcceptsOnlyTheExpectedForm) {
    const EntryCase& c = GetParam();
    Store(HKEY_CURRENT_USER, EntryKey(), c.values(ExpectedZrx()));
    EXPECT_EQ(c.registered, IsLoaderRegistered(kProfileKey, "", false, kMenu));
}

INSTANTIATE_TEST_SUITE_P(UserEntry, LoaderEntryTest, ::testing::ValuesIn(kEntryCases),
                         testcase::ByLabel());

// ---------------------------------------------------------------------------
// Where the test looks for the entry.

class LoaderLookupTest : public ::testing::Test {
protected:
    ScopedVendorKeys keys_;
};

TEST_F(LoaderLookupTest, AnEntryOnlyInTheMachineProfileIsNotRegistered) {
    Store(HKEY_LOCAL_MACHINE, EntryKey(), Good(2, ExpectedZrx()));
    EXPECT_FALSE(IsLoaderRegistered(kProfileKey, "", false, kMenu));
    EXPECT_FALSE(IsLoaderRegistered(kProfileKey, "", true, kMenu));
}

TEST_F(LoaderLookupTest, MissingKeysOnTheWayAreNotRegistered) {
    EXPECT_FALSE(IsLoaderRegistered(kProfileKey, "", false, kMenu)) << "no profile key";
    ASSERT_TRUE(testreg::CreateKey(HKEY_CURRENT_USER, kProfileKey));
    EXPECT_FALSE(IsLoaderRegistered(kProfileKey, "", false, kMenu)) << "no Applications";
    ASSERT_TRUE(testreg::CreateKey(HKEY_CURRENT_USER, std::string(kProfileKey) + "\\Applications"));
    EXPECT_FALSE(IsLoaderRegistered(kProfileKey, "", false, kMenu)) << "no entry key";
    Store(HKEY_CURRENT_USER, std::string(kProfileKey) + "\\Applications\\Ondrel v6 (Menu)",
          Good(2, ExpectedZrx()));
    EXPECT_FALSE(IsLoaderRegistered(kProfileKey, "", false, kMenu)) << "another entry only";
}

TEST_F(LoaderLookupTest, AppsParentIsJoinedWithOrWithoutTrailingBackslash) {
    Store(HKEY_CURRENT_USER, EntryKey("Perfil\\Extra"), Good(2, ExpectedZrx()));
    EXPECT_TRUE(IsLoaderRegistered(kProfileKey, "Perfil\\Extra", false, kMenu));
    EXPECT_TRUE(IsLoaderRegistered(kProfileKey, "Perfil\\Extra\\", false, kMenu));
    EXPECT_FALSE(IsLoaderRegistered(kProfileKey, "", false, kMenu))
        << "the entry lies below appsParent, not directly below the profile";
    EXPECT_FALSE(IsLoaderRegistered(kProfileKey, "Perfil", false, kMenu));
}

// Creates `path` below `root` one key at a time: the registry takes only so
// long a path in one call. Values go into the last key.
void StoreDeep(HKEY root, const std::string& path, const std::vector<StoredValue>& values) {
    unique_hkey key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(root, nullptr, 0, KEY_ALL_ACCESS, key.put()));
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        unique_hkey child;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(key.get(), path.substr(start, end - start).c_str(),
                                                 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                 KEY_ALL_ACCESS, nullptr, child.put(), nullptr));
        key = std::move(child);
        start = end + 1;
    }
    for (const StoredValue& value : values) {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), value.name, 0, value.type,
                                                reinterpret_cast<const BYTE*>(value.data.data()),
                                                static_cast<DWORD>(value.data.size())));
    }
}

// Removes a tree too deep for removal by full paths, before and after.
struct ScopedDeepTree {
    explicit ScopedDeepTree(const char* path) : path_(path) {
        RegDeleteTreeA(HKEY_CURRENT_USER, path_);
    }
    ~ScopedDeepTree() { RegDeleteTreeA(HKEY_CURRENT_USER, path_); }
    const char* path_;
};

// appsParent and "\Applications" share one 256-byte buffer: a parent of 242
// characters still fits, one of 243 fails the test without opening anything.
TEST_F(LoaderLookupTest, AnAppsParentThatDoesNotFitFailsTheTest) {
    ScopedDeepTree deep(kProfileKey);
    for (size_t length : {242u, 243u}) {
        SCOPED_TRACE(length);
        std::string parent;
        while (parent.size() < length) {
            parent += parent.size() % 20 == 19 ? '\\' : 'p';
        }
        StoreDeep(HKEY_CURRENT_USER, EntryKey(parent), Good(2, ExpectedZrx()));
        EXPECT_EQ(length == 242u, IsLoaderRegistered(kProfileKey, parent.c_str(), false, kMenu));
    }
}

// ---------------------------------------------------------------------------
// Writing the entry into the machine's profile.

class RegisterLoaderTest : public ::testing::Test {
protected:
    ScopedVendorKeys keys_;

    void MakeMachineProfile(REGSAM view = 0) {
        ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, kProfileKey, view));
    }
    std::string AppsKey() const { return std::string(kProfileKey) + "\\Applications"; }
};

class WithMenuModule : public RegisterLoaderTest {
protected:
    testfs::ScopedFile module_{ExpectedDll(), "MZ menu"};
    void SetUp() override { ASSERT_TRUE(module_.ok()); }
};

TEST_F(WithMenuModule, WritesBothValuesAndLeavesOthersAlone) {
    MakeMachineProfile();
    Store(HKEY_LOCAL_MACHINE, EntryKey(),
          {{"LOADCTRLS", REG_SZ, Terminated("old")},
           {"LOADER", REG_SZ, Terminated("C:\\old.dll")},
           {"DESCRIPTION", REG_SZ, Terminated("kept")}});
    EXPECT_TRUE(RegisterLoader(kProfileKey, "", false, kMenu));

    testreg::Value loadControls = testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "LOADCTRLS");
    ASSERT_TRUE(loadControls.exists);
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), loadControls.type);
    EXPECT_EQ(4u, loadControls.data.size());
    EXPECT_EQ(2u, loadControls.Dword());

    testreg::Value loader = testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER");
    ASSERT_TRUE(loader.exists);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), loader.type);
    std::string expected = ExpectedDll();
    EXPECT_EQ(Terminated(expected), std::string(loader.data.begin(), loader.data.end()))
        << "the path with its terminating zero";

    EXPECT_EQ("kept", testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "DESCRIPTION").Text());
    EXPECT_EQ(3u, testreg::ValueNames(HKEY_LOCAL_MACHINE, EntryKey()).size());
    EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, kProfileKey))
        << "the user's profile is never written";
}

// What the write leaves behind is never what the test accepts, even when it
// is found in the user's hive: the extensions differ.
TEST_F(WithMenuModule, AWrittenEntryNeverPassesTheTest) {
    MakeMachineProfile();
    ASSERT_TRUE(RegisterLoader(kProfileKey, "", false, kMenu));
    EXPECT_FALSE(IsLoaderRegistered(kProfileKey, "", false, kMenu));
    testreg::Value loader = testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER");
    Store(HKEY_CURRENT_USER, EntryKey(),
          {{"LOADCTRLS", REG_DWORD, DwordBytes(2)},
           {"LOADER", REG_SZ, std::string(loader.data.begin(), loader.data.end())}});
    EXPECT_FALSE(IsLoaderRegistered(kProfileKey, "", false, kMenu));
}

TEST_F(WithMenuModule, CreatesAppsParentApplicationsAndTheEntry) {
    MakeMachineProfile();
    EXPECT_TRUE(RegisterLoader(kProfileKey, "Perfil\\Extra", false, kMenu));
    EXPECT_EQ(ExpectedDll(),
              testreg::Get(HKEY_LOCAL_MACHINE, EntryKey("Perfil\\Extra"), "LOADER").Text());
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, AppsKey()));
}

TEST_F(WithMenuModule, AMissingMachineProfileIsNeverCreated) {
    EXPECT_FALSE(RegisterLoader(kProfileKey, "", false, kMenu));
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, kProfileKey));
}

// A profile key nobody may write, not even this process: the write fails
// and nothing appears below the key.
TEST_F(WithMenuModule, NoWriteAccessToTheProfileCreatesNothing) {
    MakeMachineProfile();
    ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, kProfileKey, testreg::kReadOnlySddl));
    EXPECT_FALSE(RegisterLoader(kProfileKey, "", false, kMenu));
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, AppsKey()));
}

// The same as a real standard user against a key shaped like
// HKLM\SOFTWARE, with the same program as an administrator for contrast.
TEST_F(WithMenuModule, AStandardUserCannotRegisterButAnAdministratorCan) {
    MakeMachineProfile();
    ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, kProfileKey, testreg::kMachineKeySddl));
    std::string command =
        Quote(ProbeExe()) + " register " + Quote(kProfileKey) + " " + Quote("") + " 0";

    EXPECT_EQ(kProbeFalse, testproc::Run(command, 30000, true));
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, AppsKey()));

    EXPECT_EQ(kProbeTrue, testproc::Run(command, 30000, false));
    EXPECT_EQ(ExpectedDll(), testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER").Text());
}

// An administrator's start has written the entry; a standard user's start
// finds it as it would write it and needs no write access at all.
TEST_F(WithMenuModule, AStandardUserFindsTheEntryAnAdministratorWrote) {
    MakeMachineProfile();
    ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, kProfileKey, testreg::kMachineKeySddl));
    std::string command =
        Quote(ProbeExe()) + " register " + Quote(kProfileKey) + " " + Quote("") + " 0";
    ASSERT_EQ(kProbeTrue, testproc::Run(command, 30000, false));
    EXPECT_EQ(kProbeTrue, testproc::Run(command, 30000, true));

    // Moved to another folder since: the entry names the old one, and only an
    // administrator can put it right.
    ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER", "C:\\Old\\Menu7.dll"));
    EXPECT_EQ(kProbeFalse, testproc::Run(command, 30000, true));
    EXPECT_EQ("C:\\Old\\Menu7.dll", testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER").Text());
}

// ---------------------------------------------------------------------------
// The write reads the machine's entry first. The profile key is made
// unwritable even for this process: a call that asks for write access fails,
// so true means it was never asked for.

struct MachineEntryCase {
    const char* label;
    std::vector<StoredValue> (*values)(const std::string& dll);
    bool current;  // holds what the write stores, the path's letters in any case
};

std::vector<StoredValue> Loader(DWORD type, const std::string& data) {
    return {{"LOADCTRLS", REG_DWORD, DwordBytes(2)}, {"LOADER", type, data}};
}

std::vector<StoredValue> LoadControls(DWORD type, const std::string& data, const std::string& dll) {
    return {{"LOADCTRLS", type, data}, {"LOADER", REG_SZ, Terminated(dll)}};
}

// A "LOADER" stored without its terminator is left out: the ANSI query the
// launcher reads it with hands it back terminated under Wine, and then it
// is the same text to every reader.
const MachineEntryCase kMachineEntryCases[] = {
    {"Identical", [](const std::string& dll) { return Loader(REG_SZ, Terminated(dll)); }, true},
    {"IdenticalBesideOtherValues",
     [](const std::string& dll) {
         auto values = Loader(REG_SZ, Terminated(dll));
         values.push_back({"DESCRIPTION", REG_SZ, Terminated("kept")});
         return values;
     },
     true},
    {"LoadControlsZero",
     [](const std::string& dll) { return LoadControls(REG_DWORD, DwordBytes(0), dll); }, false},
    {"LoadControlsAsText",
     [](const std::string& dll) { return LoadControls(REG_SZ, Terminated("2"), dll); }, false},
    {"LoadControlsAsBinary",
     [](const std::string& dll) { return LoadControls(REG_BINARY, DwordBytes(2), dll); }, false},
    {"LoadControlsAsQword",
     [](const std::string& dll) {
         return LoadControls(REG_QWORD, DwordBytes(2) + std::string(4, '\0'), dll);
     },
     false},
    {"LoadControlsOfEightBytes",
     [](const std::string& dll) {
         return LoadControls(REG_DWORD, DwordBytes(2) + std::string(4, '\0'), dll);
     },
     false},
    {"LoadControlsMissing",
     [](const std::string& dll) {
         return std::vector<StoredValue>{{"LOADER", REG_SZ, Terminated(dll)}};
     },
     false},
    // Windows keeps a path as typed: the same folder reached through a
    // shortcut spelled in other letters is the same module.
    {"LoaderInOtherCase",
     [](const std::string& dll) { return Loader(REG_SZ, Terminated(Upper(dll))); }, true},
    {"LoaderInOtherCaseWithTwoTerminators",
     [](const std::string& dll) { return Loader(REG_SZ, Terminated(Upper(dll)) + '\0'); }, false},
    {"LoaderInOtherCaseExpandable",
     [](const std::string& dll) { return Loader(REG_EXPAND_SZ, Terminated(Upper(dll))); }, false},
    // Of the right size and terminated, but ending early at a zero of its own.
    {"LoaderWithAZeroInside",
     [](const std::string& dll) {
         std::string data = Terminated(dll);
         data[3] = '\0';
         return Loader(REG_SZ, data);
     },
     false},
    {"LoaderOneLetterShortAndTerminated",
     [](const std::string& dll) {
         return Loader(REG_SZ, Terminated(dll.substr(0, dll.size() - 1)) + '\0');
     },
     false},
    {"LoaderNamingTheZrx",
     [](const std::string& dll) {
         return Loader(REG_SZ, Terminated(dll.substr(0, dll.size() - 4) + ".zrx"));
     },
     false},
    {"LoaderOfAnotherFolder",
     [](const std::string&) { return Loader(REG_SZ, Terminated("C:\\Otro\\Menu7.dll")); }, false},
    {"LoaderWithTwoTerminators",
     [](const std::string& dll) { return Loader(REG_SZ, Terminated(dll) + '\0'); }, false},
    {"LoaderExpandable",
     [](const std::string& dll) { return Loader(REG_EXPAND_SZ, Terminated(dll)); }, false},
    {"LoaderAsBinary", [](const std::string& dll) { return Loader(REG_BINARY, Terminated(dll)); },
     false},
    {"LoaderMissing",
     [](const std::string&) {
         return std::vector<StoredValue>{{"LOADCTRLS", REG_DWORD, DwordBytes(2)}};
     },
     false},
};

class MachineEntryReadFirst : public WithMenuModule,
                              public ::testing::WithParamInterface<MachineEntryCase> {
protected:
    std::vector<testreg::Value> Entry() {
        std::vector<testreg::Value> values;
        for (const std::string& name : testreg::ValueNames(HKEY_LOCAL_MACHINE, EntryKey())) {
            values.push_back(testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), name));
        }
        return values;
    }
    static bool Same(const std::vector<testreg::Value>& a, const std::vector<testreg::Value>& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].type != b[i].type || a[i].data != b[i].data) {
                return false;
            }
        }
        return true;
    }
};

// The profile key a start's discovery holds is the one its entry is read
// through; once that key was deleted and made anew, the entry is read from,
// and the keys judged at, the new key, whatever it now holds.
TEST_F(WithMenuModule, AnEntryIsReadThroughTheHeldProfileKeyOrItsNewKey) {
    MakeMachineProfile();
    Store(HKEY_LOCAL_MACHINE, EntryKey(), Good(2, ExpectedDll()));
    unique_hkey profile;
    ASSERT_TRUE(OpenKeyItself(HKEY_LOCAL_MACHINE, kProfileKey, KEY_READ, profile));
    HoldMachineKey(kProfileKey, KEY_READ, profile);
    ASSERT_NE(nullptr, HeldMachineKey(kProfileKey, KEY_READ));
    EXPECT_TRUE(MachineEntryIsCurrent(kProfileKey, "", false, kMenu));

    struct {
        const char* label;
        bool withEntry;
    } const remade[] = {{"made anew with the entry", true}, {"made anew without it", false}};
    for (const auto& c : remade) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(testreg::DeleteTree(HKEY_LOCAL_MACHINE, kProfileKey));
        MakeMachineProfile();
        if (c.withEntry) {
            Store(HKEY_LOCAL_MACHINE, EntryKey(), Good(2, ExpectedDll()));
        }
        EXPECT_EQ(c.withEntry, MachineEntryIsCurrent(kProfileKey, "", false, kMenu));
        // A privileged preparation judges the new key, not the deleted one.
        ChangeRefusal why;
        EXPECT_TRUE(MachineEntryKeysPass(kProfileKey, "", false, kMenu, why)) << why.what;
    }
}

TEST_P(MachineEntryReadFirst, AsksForWriteAccessOnlyWhenTheEntryDiffers) {
    const MachineEntryCase& c = GetParam();
    MakeMachineProfile();
    Store(HKEY_LOCAL_MACHINE, EntryKey(), c.values(ExpectedDll()));
    std::vector<testreg::Value> before = Entry();

    ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, kProfileKey, testreg::kReadOnlySddl));
    EXPECT_EQ(c.current, MachineEntryIsCurrent(kProfileKey, "", false, kMenu));
    EXPECT_EQ(c.current, RegisterLoader(kProfileKey, "", false, kMenu));
    EXPECT_TRUE(Same(before, Entry())) << "the entry changed";

    // With write access a current entry is still left as it is, in its own
    // letters; any other ends as the write leaves it, whatever it held.
    ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, kProfileKey, testreg::kMachineKeySddl));
    EXPECT_TRUE(RegisterLoader(kProfileKey, "", false, kMenu));
    if (c.current) {
        EXPECT_TRUE(Same(before, Entry())) << "a current entry was rewritten";
        return;
    }
    testreg::Value loader = testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER");
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), loader.type);
    EXPECT_EQ(Terminated(ExpectedDll()), std::string(loader.data.begin(), loader.data.end()));
    testreg::Value loadControls = testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "LOADCTRLS");
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), loadControls.type);
    EXPECT_EQ(DwordBytes(2), std::string(loadControls.data.begin(), loadControls.data.end()));
}

INSTANTIATE_TEST_SUITE_P(MachineEntry, MachineEntryReadFirst,
                         ::testing::ValuesIn(kMachineEntryCases), testcase::ByLabel());

// No entry key, or no "Applications" key: there is nothing to read, so the
// write is asked for and, without access, fails.
TEST_F(WithMenuModule, AMissingMachineEntryNeedsTheWrite) {
    MakeMachineProfile();
    ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, kProfileKey, testreg::kReadOnlySddl));
    EXPECT_FALSE(RegisterLoader(kProfileKey, "", false, kMenu)) << "no Applications";
    ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, AppsKey()));
    EXPECT_FALSE(RegisterLoader(kProfileKey, "", false, kMenu)) << "no entry";
}

// Below appsParent the same: the entry the write would make is the one read.
TEST_F(WithMenuModule, TheMachineEntryIsReadWhereTheWriteWouldPutIt) {
    MakeMachineProfile();
    Store(HKEY_LOCAL_MACHINE, EntryKey("Perfil\\Extra"), Loader(REG_SZ, Terminated(ExpectedDll())));
    ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, kProfileKey, testreg::kReadOnlySddl));
    EXPECT_TRUE(RegisterLoader(kProfileKey, "Perfil\\Extra", false, kMenu));
    EXPECT_FALSE(RegisterLoader(kProfileKey, "", false, kMenu));
    EXPECT_FALSE(RegisterLoader(kProfileKey, "Perfil", false, kMenu));
}

TEST_F(RegisterLoaderTest, WithoutTheModuleFileOnlyApplicationsIsCreated) {
    ASSERT_FALSE(testfs::Exists(ExpectedDll()));
    MakeMachineProfile();
    EXPECT_TRUE(RegisterLoader(kProfileKey, "", false, kMenu));
    EXPECT_TRUE(testreg::KeyExists(HKEY_LOCAL_MACHINE, AppsKey()));
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, EntryKey()));
}

// A folder named like the module counts as present: only existence is tested.
TEST_F(RegisterLoaderTest, AFolderInTheModulesPlaceIsRegistered) {
    testfs::ScopedFolder folder(ExpectedDll());
    MakeMachineProfile();
    EXPECT_TRUE(RegisterLoader(kProfileKey, "", false, kMenu));
    EXPECT_EQ(ExpectedDll(), testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER").Text());
}

// ---------------------------------------------------------------------------
// Registry views. With use64View the 64-bit view is used by either build;
// without it each build uses its own view (the 32-bit one for the 32-bit
// build).

class RegistryViewTest : public WithMenuModule, public ::testing::WithParamInterface<bool> {
protected:
    static REGSAM ExpectedView(bool use64View) {
        return (use64View || !ONDREL_BUILD_IS_32BIT) ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    }
    static REGSAM OtherView(REGSAM view) {
        return view == KEY_WOW64_64KEY ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    }
};

TEST_P(RegistryViewTest, WritesIntoTheViewItMeans) {
    const bool use64View = GetParam();
    const REGSAM view = ExpectedView(use64View);
    MakeMachineProfile(view);
    EXPECT_TRUE(RegisterLoader(kProfileKey, "", use64View, kMenu));
    EXPECT_EQ(ExpectedDll(), testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER", view).Text());
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, kProfileKey, OtherView(view)));
}

TEST_P(RegistryViewTest, AProfileOnlyInTheOtherViewIsNotFound) {
    const bool use64View = GetParam();
    const REGSAM other = OtherView(ExpectedView(use64View));
    MakeMachineProfile(other);
    EXPECT_FALSE(RegisterLoader(kProfileKey, "", use64View, kMenu));
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, AppsKey(), other));
}

// The read looks in the view the write would use, not in the other one.
TEST_P(RegistryViewTest, AnIdenticalEntryInTheOtherViewDoesNotCount) {
    const bool use64View = GetParam();
    const REGSAM view = ExpectedView(use64View);
    const REGSAM other = OtherView(view);
    MakeMachineProfile(view);
    ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, EntryKey(), view));  // empty so far
    ASSERT_TRUE(testreg::SetDword(HKEY_LOCAL_MACHINE, EntryKey(), "LOADCTRLS", 2, other));
    ASSERT_TRUE(
        testreg::SetString(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER", ExpectedDll(), REG_SZ, other));
    ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, kProfileKey, testreg::kReadOnlySddl, view));
    EXPECT_FALSE(RegisterLoader(kProfileKey, "", use64View, kMenu));

    ASSERT_TRUE(testreg::SetDword(HKEY_LOCAL_MACHINE, EntryKey(), "LOADCTRLS", 2, view));
    ASSERT_TRUE(
        testreg::SetString(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER", ExpectedDll(), REG_SZ, view));
    EXPECT_TRUE(RegisterLoader(kProfileKey, "", use64View, kMenu));
}

INSTANTIATE_TEST_SUITE_P(Views, RegistryViewTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Use64View" : "OwnView");
                         });

// A registry link where the entry or its Applications key belongs would
// lead a privileged write, or a removal, into a key of the link's choosing:
// it is refused through the handle the write would use, and nothing is
// written or deleted behind it. A profile key of its own, as a refusal
// stands for the rest of the process.
struct LinkCase {
    const char* label;
    const char* link;  // below the profile key
};

const LinkCase kLinkCases[] = {
    {"ApplicationsIsALink", "Applications"},
    {"TheEntryIsALink", "Applications\\Ondrel v7 (Menu)"},
};

class RegistryLinkTest : public ::testing::TestWithParam<LinkCase> {
protected:
    static constexpr const char* kLinkedProfile = ONDREL_FACT_RELEASE_KEY "\\OndrelLinkTest";

    void SetUp() override {
        if (!ProcessIsPrivileged()) {
            GTEST_SKIP() << "needs a test run with an administrator's rights, as under Wine";
        }
        ASSERT_TRUE(module_.ok());
        profile_ = std::string(kLinkedProfile) + GetParam().label;
        tree_ = std::make_unique<testreg::ScopedTree>(HKEY_LOCAL_MACHINE, profile_);
        target_ = profile_ + "\\Elsewhere";
        ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, profile_, "Location", "C:\\zw"));
        ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, target_, "LOADER", ExpectedDll()));
        ASSERT_TRUE(testreg::SetDword(HKEY_LOCAL_MACHINE, target_, "LOADCTRLS", 2));
        if (std::string(GetParam().link).find('\\') != std::string::npos) {
            ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, profile_ + "\\Applications"));
        }
        link_ = profile_ + "\\" + GetParam().link;
        ASSERT_TRUE(testreg::MakeLink(HKEY_LOCAL_MACHINE, link_, target_));
    }
    void TearDown() override {
        if (!link_.empty()) {
            EXPECT_TRUE(testreg::RemoveLink(HKEY_LOCAL_MACHINE, link_));
        }
    }

    testfs::ScopedFile module_{ExpectedDll(), "MZ menu"};
    std::string profile_;
    std::string target_;
    std::string link_;
    std::unique_ptr<testreg::ScopedTree> tree_;
};

TEST_P(RegistryLinkTest, NeitherWritesNorDeletesThroughIt) {
    const std::vector<std::string> before = testreg::ValueNames(HKEY_LOCAL_MACHINE, target_);
    {
        StepFailures failures;
        EXPECT_FALSE(RegisterLoader(profile_.c_str(), "", false, kMenu));
        EXPECT_TRUE(failures.refused());
        EXPECT_EQ(RefusalKind::Link, failures.refusal().kind);
    }
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, target_ + "\\" + kEntryName));
    // Removal opens each key itself: behind a link it finds no entry of its own.
    EXPECT_NE(EntryRemoval::Removed, RemoveLoader(profile_.c_str(), "", false, kMenu));
    EXPECT_EQ(before, testreg::ValueNames(HKEY_LOCAL_MACHINE, target_));
    EXPECT_TRUE(testreg::KeyExists(HKEY_LOCAL_MACHINE, target_));
}

INSTANTIATE_TEST_SUITE_P(Links, RegistryLinkTest, ::testing::ValuesIn(kLinkCases),
                         testcase::ByLabel());

}  // namespace
