// Taking the suite out of a profile: the machine's entry only where it
// names this suite's module, the copies of its files only where they are
// byte for byte the suite's, what cut-off copies left beside them; and
// whatever else is there stays as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "prepare/file_sync.h"
#include "prepare/loader_registration.h"
#include "prepare/step_failures.h"
#include "prepare_fixtures.h"
#include "tests/support/case_names.h"
#include "tests/support/names/prepare.h"

namespace {

using testcase::operator<<;

using namespace preptest;

const app_t kMenu = {kEntryName, "Menu7"};

std::string EntryKey() {
    return AppsKey() + "\\" + kEntryName;
}

// This is a function rather than a constant so that the table below can point to it and the path
// is worked out when a test asks for it.
std::string OurModule() {
    return LauncherFolder() + "\\Menu7.dll";
}

// Only the letters a to z change, so 'm' (109) becomes 109 - 97 + 65 = 77, 'M'. Digits,
// backslashes and bytes outside ASCII pass through as they are.
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// ---------------------------------------------------------------------------
// The machine's entry.

struct EntryCase {
    const char* label;
    std::string (*loader)();  // LOADER's text, or nullptr: no entry at all
    bool extraValue;          // the entry holds a value of somebody else's
    bool extraKey;            // the entry holds a key below it
    // Removed means that the suite's values went. The key itself may still stand, which
    // entryKeyStays tells separately.
    EntryRemoval result;
    bool entryKeyStays;
    bool valuesStay;     // LOADER and LOADCTRLS are still there
    EntryRemoval again;  // what a second removal finds: nothing of ours
};

// LOADER's text is held as a function because it depends on the folder the program runs in; the
// lambdas capture nothing, so they convert to the same pointer type. In the row with another
// value, the first removal takes LOADER and LOADCTRLS and leaves "Nota". The second then finds an
// entry naming no module and answers KeptOther, not NotThere.
const EntryCase kEntryCases[] = {
    {"OursGoesWithItsKey", OurModule, false, false, EntryRemoval::Removed, false, false,
     EntryRemoval::NotThere},
    {"OursInOtherLetterCaseGoes", [] { return Upper(OurModule()); }, false, false,
     EntryRemoval::Removed, false, false, EntryRemoval::NotThere},
    {"AnotherCopysStays", [] { return std::string("C:\\Otro Ondrel\\bin\\Menu7.dll"); }, false,
     false, EntryRemoval::KeptOther, true, true, EntryRemoval::KeptOther},
    // What is left names no module: another's, and kept.
    {"OursWithAnotherValueKeepsTheKeyAndThatValue", OurModule, true, false, EntryRemoval::Removed,
     true, false, EntryRemoval::KeptOther},
    {"OursWithAKeyBelowKeepsTheKey", OurModule, false, true, EntryRemoval::Removed, true, false,
     EntryRemoval::KeptOther},
    {"NoEntryIsNothingToDo", nullptr, false, false, EntryRemoval::NotThere, false, false,
     EntryRemoval::NotThere},
};

class EntryRemovalTest : public ::testing::TestWithParam<EntryCase> {
protected:
    ScopedVendorKeys keys_;
};

TEST_P(EntryRemovalTest, TakesOnlyWhatIsThisSuites) {
    const EntryCase& c = GetParam();
    // A neighbour's entry is there in every case. It must survive, and it also means
    // "Applications" exists even in the row without an entry.
    ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, AppsKey() + "\\Otra", "LOADER", "x.dll"));
    if (c.loader != nullptr) {
        ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER", c.loader()));
        ASSERT_TRUE(testreg::SetDword(HKEY_LOCAL_MACHINE, EntryKey(), "LOADCTRLS", 2));
    }
    if (c.extraValue) {
        ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, EntryKey(), "Nota", "de otro"));
    }
    if (c.extraKey) {
        ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, EntryKey() + "\\Datos"));
    }
    // The object is not passed to RemoveLoader, yet it reports what went wrong during the call, so
    // it must be constructed before it.
    StepFailures failures;
    EXPECT_EQ(c.result, RemoveLoader(kProfileKey, "", false, kMenu));
    // Keeping another's entry, or finding none, is an ordinary outcome and must not count as a
    // failure.
    EXPECT_FALSE(failures.any());
    EXPECT_EQ(c.entryKeyStays, testreg::KeyExists(HKEY_LOCAL_MACHINE, EntryKey()));
    EXPECT_EQ(c.valuesStay, testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER").exists);
    EXPECT_EQ(c.valuesStay, testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "LOADCTRLS").exists);
    // The flag serves as set-up and as expectation: a foreign value is there afterwards exactly
    // when it was written before.
    EXPECT_EQ(c.extraValue, testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "Nota").exists);
    EXPECT_TRUE(testreg::KeyExists(HKEY_LOCAL_MACHINE, AppsKey() + "\\Otra"))
        << "another application's entry went";
    // Removal can be repeated. The second call finds nothing of the suite's and must not take what
    // the first one kept.
    EXPECT_EQ(c.again, RemoveLoader(kProfileKey, "", false, kMenu)) << "a second removal";
}

INSTANTIATE_TEST_SUITE_P(Entries, EntryRemovalTest, ::testing::ValuesIn(kEntryCases),
                         testcase::ByLabel());

// No entry: nothing is created on the way, not even "Applications".
TEST(EntryRemoval, AProfileWithoutApplicationsStaysWithout) {
    ScopedVendorKeys keys;
    ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, kProfileKey));
    EXPECT_EQ(EntryRemoval::NotThere, RemoveLoader(kProfileKey, "", false, kMenu));
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, AppsKey()));
}

TEST(EntryRemoval, AnEntryThatMayNotBeWrittenIsAnAccessDenied) {
    ScopedVendorKeys keys;
    // LOADER must name this suite's module. An entry naming another's would be kept without any
    // attempt to write, and the DACL would not be tested.
    ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER", OurModule()));
    // The entry stays readable, so RemoveLoader can recognise it as the suite's and fails only
    // when it tries to change it.
    ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, EntryKey(), testreg::kReadOnlySddl));
    StepFailures failures;
    EXPECT_EQ(EntryRemoval::Failed, RemoveLoader(kProfileKey, "", false, kMenu));
    EXPECT_TRUE(failures.accessDenied());
    EXPECT_FALSE(failures.fileInUse());
    EXPECT_TRUE(testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER").exists);
}

// ---------------------------------------------------------------------------
// The copies in the CAD folder.

class CopyRemovalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both folders exist before each test, so a file missing from a case is missing from a
        // folder that is there.
        ASSERT_TRUE(testfs::MakeDirs(src_));
        ASSERT_TRUE(testfs::MakeDirs(dest_));
    }
    CopyRemoval Remove(const char* name) {
        // The CAD folder comes first and the suite's folder second. Swapped, the call would aim at
        // deleting the suite's own file.
        return RemoveSuiteCopy(dest_.c_str(), src_.c_str(), name);
    }

    // dir_ must stay declared before src_ and dest_, because members are initialised in
    // declaration order and both paths are built from it.
    testfs::TempDir dir_;
    std::string src_ = dir_ / "dotnet";
    std::string dest_ = dir_ / "cad";
};

// An empty string here means a file of no bytes, so a file that does not exist needs the mark "-".
struct CopyCase {
    const char* label;
    std::string suite;  // the suite's bytes ("-": the suite has no such file)
    std::string cad;    // the CAD folder's bytes ("-": none)
    CopyRemoval result;
};

// The result is 204800 bytes long, and two of them with different arguments differ only at index
// 204799. A comparison that stopped after a first block would take them for equal.
std::string Big(char last) {
    std::string bytes(200 * 1024, 'b');
    bytes.back() = last;
    return bytes;
}

// "suite bytes" and "users bytes" are both 11 characters long, so only their contents tell them
// apart; "suite bytes, changed" has 20, so its size already differs. A file the suite lacks cannot
// be shown to be its copy, and is kept.
const CopyCase kCopyCases[] = {
    {"TheSuitesCopyGoes", "suite bytes", "suite bytes", CopyRemoval::Removed},
    {"SameSizeOtherBytesStays", "suite bytes", "users bytes", CopyRemoval::KeptDiffers},
    {"OtherSizeStays", "suite bytes", "suite bytes, changed", CopyRemoval::KeptDiffers},
    {"ALargeCopyGoes", Big('x'), Big('x'), CopyRemoval::Removed},
    {"ALargeFileDifferingInItsLastByteStays", Big('x'), Big('y'), CopyRemoval::KeptDiffers},
    {"AnEmptyCopyOfAnEmptyFileGoes", "", "", CopyRemoval::Removed},
    {"AFileTheSuiteHasNoneOfStays", "-", "whose?", CopyRemoval::KeptDiffers},
    {"NoneIsNothingToDo", "suite bytes", "-", CopyRemoval::NotThere},
};

class CopyRemovalTable : public CopyRemovalTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyRemovalTable, DeletesOnlyTheSuitesOwnBytes) {
    const CopyCase& c = GetParam();
    const std::string name = "ejesOndrel7.dll";
    if (c.suite != "-") {
        ASSERT_TRUE(testfs::WriteFile(src_ + "\\" + name, c.suite));
    }
    if (c.cad != "-") {
        ASSERT_TRUE(testfs::WriteFile(dest_ + "\\" + name, c.cad));
    }
    StepFailures failures;
    EXPECT_EQ(c.result, Remove(name.c_str()));
    EXPECT_FALSE(failures.any());
    // In this table KeptDiffers is the one result that leaves a file behind; after Removed and
    // NotThere the name must be free.
    const bool kept = c.result == CopyRemoval::KeptDiffers;
    EXPECT_EQ(kept, testfs::Exists(dest_ + "\\" + name));
    if (kept) {
        EXPECT_EQ(c.cad, ReadAll(dest_ + "\\" + name));
    }
}

INSTANTIATE_TEST_SUITE_P(Copies, CopyRemovalTable, ::testing::ValuesIn(kCopyCases),
                         testcase::ByLabel());

TEST_F(CopyRemovalTest, CutOffCopiesGoButFoldersOfTheirNamesStay) {
    ASSERT_TRUE(testfs::WriteFile(src_ + "\\a.dll", "suite"));
    // The file itself differs and stays, which shows that the leftovers beside it are cleared
    // whatever becomes of it.
    ASSERT_TRUE(testfs::WriteFile(dest_ + "\\a.dll", "the user's"));
    ASSERT_TRUE(testfs::WriteFile(dest_ + "\\a.dll~", "half"));
    ASSERT_TRUE(testfs::WriteFile(dest_ + "\\a.dll~5", "half"));
    ASSERT_TRUE(testfs::MakeDirs(dest_ + "\\a.dll~1"));
    // The result speaks for a.dll alone; the two leftovers deleted on the way do not turn it into
    // Removed.
    EXPECT_EQ(CopyRemoval::KeptDiffers, Remove("a.dll"));
    EXPECT_EQ((std::vector<std::string>{"a.dll", "a.dll~1"}), testfs::Listing(dest_));
}

TEST_F(CopyRemovalTest, AFolderInTheFilesPlaceStays) {
    ASSERT_TRUE(testfs::WriteFile(src_ + "\\a.dll", "suite"));
    ASSERT_TRUE(testfs::MakeDirs(dest_ + "\\a.dll"));
    // A folder counts as something that differs, not as a failed removal.
    EXPECT_EQ(CopyRemoval::KeptDiffers, Remove("a.dll"));
    EXPECT_TRUE(testfs::Exists(dest_ + "\\a.dll"));
}

// ZWCAD holds the file: it stays, and the failure says "in use".
TEST_F(CopyRemovalTest, AFileHeldOpenIsAFileInUse) {
    ASSERT_TRUE(testfs::WriteFile(src_ + "\\a.dll", "suite"));
    // The bytes match the suite's, so the deletion is really tried; a differing file would be kept
    // and give KeptDiffers instead.
    ASSERT_TRUE(testfs::WriteFile(dest_ + "\\a.dll", "suite"));
    StepFailures failures;
    {
        // The inner block ends the hold as soon as the removal has answered, while failures lives
        // on to be read below.
        testfs::HeldOpen held(dest_ + "\\a.dll");
        ASSERT_TRUE(held.ok());
        EXPECT_EQ(CopyRemoval::Failed, Remove("a.dll"));
    }
    EXPECT_TRUE(failures.fileInUse());
    EXPECT_FALSE(failures.accessDenied());
    EXPECT_TRUE(testfs::Exists(dest_ + "\\a.dll"));
}

// An expandable LOADER names the module a host would load once it is
// expanded; the rule for the text itself stays LoaderNamesModule's.
TEST(ExpandableLoader, IsTheModuleItExpandsTo) {
    const std::string module = "C:\\Program Files\\Brassel\\Ondrel v7\\bin\\Menu7.dll";
    // The variables are set in this process's own environment, which is where LoaderReadsAsModule
    // expands the text.
    ASSERT_TRUE(SetEnvironmentVariableA("ONDREL_TEST_SUITE", "C:\\Program Files\\Brassel"));
    // With the ten characters of "\Menu7.dll" this expands to 310 characters, more than the path's
    // room.
    ASSERT_TRUE(SetEnvironmentVariableA("ONDREL_TEST_LONG", std::string(300, 'x').c_str()));
    struct Case {
        const char* label;
        DWORD type;
        // A std::string can hold zeros in its middle, and its size counts them, which the rows
        // about terminators rely on.
        std::string data;  // the value's bytes, its terminator included
        bool names;
    };
    // In the first row the variable is replaced by its folder and the text equals module. The same
    // text as REG_SZ is not expanded and so names nothing. Windows ignores letter case in variable
    // names, so the second row expands as well.
    const Case cases[] = {
        {"expands to it", REG_EXPAND_SZ,
         std::string("%ONDREL_TEST_SUITE%\\Ondrel v7\\bin\\Menu7.dll") + '\0', true},
        {"expands to it in other letters", REG_EXPAND_SZ,
         std::string("%ondrel_test_suite%\\ONDREL V7\\BIN\\menu7.DLL") + '\0', true},
        {"nothing to expand", REG_EXPAND_SZ, module + '\0', true},
        {"a plain text of the variable", REG_SZ,
         std::string("%ONDREL_TEST_SUITE%\\Ondrel v7\\bin\\Menu7.dll") + '\0', false},
        {"expands to another folder", REG_EXPAND_SZ,
         std::string("%ONDREL_TEST_SUITE%\\Otro\\bin\\Menu7.dll") + '\0', false},
        {"expands past the path's room", REG_EXPAND_SZ,
         std::string("%ONDREL_TEST_LONG%\\Menu7.dll") + '\0', false},
        {"no terminator", REG_EXPAND_SZ, module, false},
        {"stops early at a zero", REG_EXPAND_SZ, module + '\0' + "x" + '\0', false},
        {"no bytes", REG_EXPAND_SZ, std::string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The size passed decides, not the memory behind it. In the row "no terminator" a
        // std::string still keeps a zero after its last character, but the size does not count it,
        // and the value is refused.
        EXPECT_EQ(c.names, LoaderReadsAsModule(c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                                               static_cast<DWORD>(c.data.size()), module.c_str()));
    }
    // A null value deletes the variable. The environment belongs to the whole process, so later
    // tests would otherwise see it.
    SetEnvironmentVariableA("ONDREL_TEST_SUITE", nullptr);
    SetEnvironmentVariableA("ONDREL_TEST_LONG", nullptr);
}

// An expansion that fills the path's room to its last character is taken
// whole; one character more does not fit, and is refused rather than cut.
TEST(ExpandableLoader, FillsThePathsRoomToItsLastCharacter) {
    struct Case {
        const char* label;
        size_t length;  // of the module's path once expanded
        bool names;
    };
    // kPathCapacity includes the terminating zero, so the longest path that fits has kPathCapacity
    // - 1 characters.
    const Case cases[] = {
        {"the room's last character", kPathCapacity - 1, true},
        {"one past the room", kPathCapacity, false},
    };
    const std::string tail = "\\Menu7.dll";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The 3 is for "C:\" and the tail takes 10. A length of 100, for example, gives 87
        // letters: 3 + 87 + 10 = 100. The length must be at least 13, or the unsigned subtraction
        // wraps.
        const std::string folder = "C:\\" + std::string(c.length - 3 - tail.size(), 'e');
        const std::string module = folder + tail;
        ASSERT_EQ(c.length, module.size());
        ASSERT_TRUE(SetEnvironmentVariableA("ONDREL_TEST_EDGE", folder.c_str()));
        // The stored text is the same 29 bytes in both rows, terminator included. Only the
        // variable's value makes the expansion fit or not.
        const std::string data = std::string("%ONDREL_TEST_EDGE%") + tail + '\0';
        EXPECT_EQ(c.names,
                  LoaderReadsAsModule(REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(data.data()),
                                      static_cast<DWORD>(data.size()), module.c_str()));
    }
    SetEnvironmentVariableA("ONDREL_TEST_EDGE", nullptr);
}

// An "Applications" key the suite made goes with its entry once it holds
// nothing else; one that was there before stays, empty or not.
TEST(EntryRemoval, TheApplicationsKeyGoesOnlyWhenTheSuiteMadeIt) {
    struct Case {
        const char* label;
        bool thereBefore;
        bool anotherEntryLater;  // another application's entry came after the suite's
        bool stays;
    };
    const Case cases[] = {
        {"made by the suite and left empty", false, false, false},
        {"made by the suite, another entry since", false, true, true},
        {"there before, empty", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Declared inside the loop, the keys are cleaned around each case, so none sees the record
        // or the entries of the one before.
        ScopedVendorKeys keys;
        // Without the module file RegisterLoader would write no entry, and the removal below could
        // not answer Removed.
        testfs::ScopedFile module(OurModule(), "MZ menu");
        ASSERT_TRUE(module.ok());
        // This sets who makes "Applications": created here it was there before, while with only
        // the profile created RegisterLoader makes it and records that.
        ASSERT_TRUE(
            testreg::CreateKey(HKEY_LOCAL_MACHINE, c.thereBefore ? AppsKey() : kProfileKey));
        ASSERT_TRUE(RegisterLoader(kProfileKey, "", false, kMenu));
        // The other entry comes after the registration, so the key is the suite's by record but no
        // longer empty when the removal looks at it.
        if (c.anotherEntryLater) {
            ASSERT_TRUE(
                testreg::SetString(HKEY_LOCAL_MACHINE, AppsKey() + "\\Otra", "LOADER", "x.dll"));
        }
        StepFailures failures;
        EXPECT_EQ(EntryRemoval::Removed, RemoveLoader(kProfileKey, "", false, kMenu));
        EXPECT_FALSE(failures.any());
        EXPECT_EQ(c.stays, testreg::KeyExists(HKEY_LOCAL_MACHINE, AppsKey()));
        // The record goes in every case, also where "Applications" stays, so nothing later takes
        // that key for one the suite made.
        EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, suitefacts::kSettingsV7))
            << "the record's keys stayed";
        EXPECT_EQ(EntryRemoval::NotThere, RemoveLoader(kProfileKey, "", false, kMenu));
        // A second removal must not take the kept key either, even in the last row, where it is
        // empty.
        EXPECT_EQ(c.stays, testreg::KeyExists(HKEY_LOCAL_MACHINE, AppsKey()));
    }
}

}  // namespace
