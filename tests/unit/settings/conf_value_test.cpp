#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "settings/conf_value.h"
#include "test_paths.h"
#include "tests/support/process.h"
#include "tests/unit/settings/settings_fixture.h"

namespace {

using settingstest::Bytes;
using settingstest::DwordBytes;
using settingstest::Join;
using settingstest::kTestConfig;
using settingstest::kTestConfigDef;
using settingstest::kTestRoot;
using settingstest::TextBytes;
using settingstest::UserValue;

const char* const kSection = "Slot";
const char* const kName = "Value";

// A per-user slot of the tests' value.
class UserSlot : public ConfValue {
public:
    UserSlot() : ConfValue(kSection, kName) { userOnly = true; }
};

class ConfValueTest : public settingstest::SettingsTest {
protected:
    void SetUp() override { UseRoots(kTestConfig, kTestConfigDef); }
    void TearDown() override { conf_value_testing::SetAllocator(nullptr); }

    void StoreHere(DWORD type, const std::vector<unsigned char>& bytes, const char* name = kName) {
        StoreUser(kTestConfig, kSection, name, type, bytes);
    }
    std::string GotString(ConfValue& slot) {
        char out[64] = "untouched";
        EXPECT_TRUE(slot.GetString(out));
        return out;
    }
};

TEST_F(ConfValueTest, PerUserSlotWritesWhatALaterReadFinds) {
    UserSlot slot;
    EXPECT_FALSE(slot.Read());
    EXPECT_EQ(0u, slot.type);

    EXPECT_FALSE(slot.Write(REG_SZ, "abc", 4, false));
    testreg::Value stored = UserValue(kTestConfig, kSection, kName);
    ASSERT_TRUE(stored.exists);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), stored.type);
    EXPECT_EQ(TextBytes("abc"), stored.data);
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, kTestRoot));

    ASSERT_TRUE(slot.Read());
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), slot.type);
    EXPECT_EQ(4u, slot.size);
    EXPECT_EQ("abc", GotString(slot));
}

TEST_F(ConfValueTest, ABlockIsReplacedOnlyForAValueThatDoesNotFit) {
    struct Case {
        DWORD type;
        std::vector<unsigned char> bytes;
        DWORD capacityAfter;
    };
    const std::string twenty = "nineteen characters";  // 19 + the zero = 20 bytes
    const Case cases[] = {
        {REG_DWORD, DwordBytes(0x01020304), 4},
        {REG_SZ, TextBytes("abc"), 4},
        {REG_SZ, TextBytes(twenty), 20},
        {REG_BINARY, std::vector<unsigned char>(3000, 0x5A), 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacityAfter);
        StoreHere(c.type, c.bytes);
        UserSlot slot;
        const unsigned char* first = slot.data;
        ASSERT_TRUE(slot.Read());
        EXPECT_EQ(c.type, slot.type);
        EXPECT_EQ(c.bytes.size(), slot.size);
        EXPECT_EQ(c.capacityAfter, slot.Capacity());
        EXPECT_EQ(c.bytes, std::vector<unsigned char>(slot.data, slot.data + slot.size));
        if (c.capacityAfter == 4) {
            EXPECT_EQ(first, slot.data);
        }
        // Read again: the block now fits, so it stays.
        const unsigned char* grown = slot.data;
        ASSERT_TRUE(slot.Read());
        EXPECT_EQ(grown, slot.data);
        EXPECT_EQ(c.capacityAfter, slot.Capacity());
    }
}

TEST_F(ConfValueTest, AShortValueAfterALongOneKeepsTheWholeBlockAsCapacity) {
    // A length left behind by the short value must not become the capacity
    // of the next query, or the long value would cost a new block each time.
    UserSlot slot;
    StoreHere(REG_SZ, TextBytes("a longer text"));
    ASSERT_TRUE(slot.Read());
    const unsigned char* block = slot.data;
    StoreHere(REG_SZ, TextBytes("x"));
    ASSERT_TRUE(slot.Read());
    EXPECT_EQ(2u, slot.size);
    StoreHere(REG_SZ, TextBytes("a longer text"));
    ASSERT_TRUE(slot.Read());
    EXPECT_EQ(block, slot.data);
    EXPECT_EQ("a longer text", GotString(slot));
}

TEST_F(ConfValueTest, GetStringGivesTextsOnlyAndLeavesOutAloneOtherwise) {
    struct Case {
        DWORD type;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {REG_EXPAND_SZ, TextBytes("abc")},
        {REG_MULTI_SZ, TextBytes("abc")},
        {REG_DWORD, DwordBytes(7)},
        {REG_BINARY, Bytes("abc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        StoreHere(c.type, c.bytes);
        UserSlot slot;
        EXPECT_TRUE(slot.Read());
        char out[16] = "before";
        EXPECT_FALSE(slot.GetString(out));
        EXPECT_STREQ("before", out);
    }
    // Nothing read at all.
    ConfValue unread(kSection, "Missing");
    char out[16] = "before";
    EXPECT_FALSE(unread.GetString(out));
    EXPECT_STREQ("before", out);
}

TEST_F(ConfValueTest, GetStringRemovesOnePairOfEnclosingQuotes) {
    struct Case {
        const char* stored;
        const char* expected;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"\"abc\"", "abc"},
        {"\"abc", "ab"},     // the last character goes, whatever it is
        {"abc\"", "abc\""},  // no leading quote: unchanged
        {"\"", ""},
        {"\"\"", ""},
        {"\"\"abc\"\"", "\"abc\""},  // one pair only
        {"", ""},
        {"a \"b\" c", "a \"b\" c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        StoreHere(REG_SZ, TextBytes(c.stored));
        UserSlot slot;
        ASSERT_TRUE(slot.Read());
        EXPECT_EQ(c.expected, GotString(slot));
        // The stored value is not changed by reading it.
        EXPECT_EQ(TextBytes(c.stored), UserValue(kTestConfig, kSection, kName).data);
    }
}

TEST_F(ConfValueTest, GetStringStopsAtTheLengthReadAndAtTheBuffer) {
    settingstest::DigitPaddedBlocks padded;
    // Texts without a terminating zero that fill their block exactly: only
    // the bytes read belong to them, not the digits after the block.
    const std::string texts[] = {"wxyz", "ABCDEFGHIJ", "\"quoted\""};
    const std::string expected[] = {"wxyz", "ABCDEFGHIJ", "quoted"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(texts[i]);
        StoreUserUnterminated(kTestConfig, kSection, kName, texts[i]);
        UserSlot slot;
        ASSERT_TRUE(slot.Read());
        EXPECT_EQ(texts[i].size(), slot.size);
        EXPECT_EQ(expected[i], GotString(slot));
    }

    StoreHere(REG_SZ, TextBytes("0123456789"));
    UserSlot slot;
    ASSERT_TRUE(slot.Read());
    char small[5] = "";
    ASSERT_TRUE(slot.GetString(small));
    EXPECT_STREQ("0123", small);
}

TEST_F(ConfValueTest, TooLongNamesAreRefusedNotCut) {
    const std::string fits(99, 's');
    const std::string tooLong(100, 's');
    struct Case {
        std::string section;
        std::string name;
        bool fit;
    };
    const Case cases[] = {
        {fits, kName, true},
        {kSection, fits, true},
        {tooLong, kName, false},
        {kSection, tooLong, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section.size() * 1000 + c.name.size());
        // A value under the names cut to 99 characters: a slot that cut its
        // names would find it.
        (void)testreg::DeleteTree(HKEY_CURRENT_USER, kTestRoot);
        StoreUser(kTestConfig, c.section.substr(0, 99), c.name.substr(0, 99), REG_DWORD,
                  DwordBytes(42));
        ConfValue slot(c.section.c_str(), c.name.c_str());
        slot.userOnly = true;
        EXPECT_EQ(c.fit, slot.NamesFit());
        EXPECT_EQ(c.fit, slot.Read());
        DWORD number = 7;
        (void)slot.Write(REG_DWORD, &number, 4, true);
        testreg::Value cut = UserValue(kTestConfig, c.section.substr(0, 99), c.name.substr(0, 99));
        EXPECT_EQ(c.fit ? 7u : 42u, cut.Dword());
        EXPECT_EQ(c.fit, testreg::KeyExists(HKEY_CURRENT_USER, kTestConfigDef));
    }
}

TEST_F(ConfValueTest, ADefaultGoesUnderBothRootsAndOnceWhenTheyAreEqual) {
    UserSlot slot;
    DWORD number = 5;
    EXPECT_FALSE(slot.Write(REG_DWORD, &number, 4, true));
    EXPECT_EQ(5u, UserValue(kTestConfig, kSection, kName).Dword());
    EXPECT_EQ(5u, UserValue(kTestConfigDef, kSection, kName).Dword());

    UseRoots(kTestRoot, kTestRoot);
    number = 6;
    EXPECT_FALSE(slot.Write(REG_DWORD, &number, 4, true));
    EXPECT_EQ(std::vector<std::string>{kName},
              testreg::ValueNames(HKEY_CURRENT_USER, Join(kTestRoot, kSection)));
    EXPECT_EQ(6u, UserValue(kTestRoot, kSection, kName).Dword());

    // An ordinary write goes under the settings root only, replacing a
    // value of any type.
    UseRoots(kTestConfig, kTestConfigDef);
    number = 8;
    StoreHere(REG_BINARY, Bytes("xyz"));
    EXPECT_FALSE(slot.Write(REG_DWORD, &number, 4, false));
    testreg::Value stored = UserValue(kTestConfig, kSection, kName);
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), stored.type);
    EXPECT_EQ(8u, stored.Dword());
    EXPECT_EQ(5u, UserValue(kTestConfigDef, kSection, kName).Dword());
}

// A slot of `name` in `section`, per-user.
class NamedUserSlot : public ConfValue {
public:
    NamedUserSlot(const char* sectionName, const char* name) : ConfValue(sectionName, name) {
        userOnly = true;
    }
};

std::string ReadText(const char* section, const char* name) {
    NamedUserSlot slot(section, name);
    char out[64] = "";
    if (!slot.Read() || !slot.GetString(out)) {
        return "(nothing read)";
    }
    return out;
}

// Reads that share a section key find what reads of their own would: the
// kept key serves only its own root and section, and is not kept past the
// reads' scope.
TEST_F(ConfValueTest, SharedReadsFindWhatReadsOfTheirOwnFind) {
    StoreHere(REG_SZ, TextBytes("first"), "A");
    StoreHere(REG_SZ, TextBytes("second"), "B");
    StoreUser(kTestConfig, "Other", "A", REG_SZ, TextBytes("other section"));
    StoreUser(kTestConfigDef, kSection, "A", REG_SZ, TextBytes("other root"));
    {
        const SharedSectionReads shared;
        EXPECT_EQ("first", ReadText(kSection, "A"));
        EXPECT_EQ("second", ReadText(kSection, "B"));
        EXPECT_EQ("(nothing read)", ReadText(kSection, "missing"));
        EXPECT_EQ("other section", ReadText("Other", "A"));
        EXPECT_EQ("first", ReadText(kSection, "A"));
        UseRoots(kTestConfigDef, kTestConfigDef);
        EXPECT_EQ("other root", ReadText(kSection, "A"));
        UseRoots(kTestConfig, kTestConfigDef);
        // A value written meanwhile is read through the shared key too.
        StoreHere(REG_SZ, TextBytes("written meanwhile"), "B");
        EXPECT_EQ("written meanwhile", ReadText(kSection, "B"));
        // Reads within a scope made inside this one, and after it went.
        {
            const SharedSectionReads inner;
            EXPECT_EQ("other section", ReadText("Other", "A"));
            EXPECT_EQ("first", ReadText(kSection, "A"));
        }
        EXPECT_EQ("other section", ReadText("Other", "A"));
        EXPECT_EQ("written meanwhile", ReadText(kSection, "B"));
        // Let go: the reads after it open keys of their own again, so a
        // section made anew meanwhile is found, each time.
        SharedSectionReads::LetGo();
        for (const char* text : {"made anew", "and again"}) {
            ASSERT_TRUE(testreg::DeleteTree(HKEY_CURRENT_USER, Join(kTestConfig, kSection)));
            StoreHere(REG_SZ, TextBytes(text), "A");
            EXPECT_EQ(text, ReadText(kSection, "A"));
        }
    }
    // The section made anew after the scope: a key kept past it would still
    // name the deleted one and read nothing.
    ASSERT_TRUE(testreg::DeleteTree(HKEY_CURRENT_USER, Join(kTestConfig, kSection)));
    StoreHere(REG_SZ, TextBytes("made anew"), "A");
    const SharedSectionReads later;
    EXPECT_EQ("made anew", ReadText(kSection, "A"));
}

bool WriteText(const char* section, const char* name, const char* text) {
    NamedUserSlot slot(section, name);
    return slot.Write(REG_SZ, text, static_cast<DWORD>(strlen(text) + 1), false);
}

// Sets the DACL of the user's key `path` from SDDL.
bool SetKeyDacl(const std::string& path, const char* sddl) {
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &made,
                                                              nullptr)) {
        return false;
    }
    HKEY key = nullptr;
    bool set =
        RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, WRITE_DAC, &key) == ERROR_SUCCESS &&
        RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, made) == ERROR_SUCCESS;
    if (key != nullptr) {
        RegCloseKey(key);
    }
    LocalFree(made);
    return set;
}

// Writes made while reads share a section key land where writes of their own
// would: the shared section's value through the key held, other sections and
// other roots in keys of their own, and a section deleted meanwhile made anew.
TEST_F(ConfValueTest, WritesWithinSharedReadsLandWhereWritesOfTheirOwnLand) {
    StoreHere(REG_SZ, TextBytes("first"), "A");
    const SharedSectionReads shared;
    ASSERT_EQ("first", ReadText(kSection, "A"));

    (void)WriteText(kSection, "A", "second");
    EXPECT_EQ("second", UserValue(kTestConfig, kSection, "A").Text());
    EXPECT_EQ("second", ReadText(kSection, "A"));

    (void)WriteText("Other", "A", "other section");
    EXPECT_EQ("other section", UserValue(kTestConfig, "Other", "A").Text());
    UseRoots(kTestConfigDef, kTestConfigDef);
    (void)WriteText(kSection, "A", "other root");
    EXPECT_EQ("other root", UserValue(kTestConfigDef, kSection, "A").Text());
    UseRoots(kTestConfig, kTestConfigDef);
    EXPECT_EQ("second", UserValue(kTestConfig, kSection, "A").Text());

    // The key held names a deleted section now: the write makes it anew.
    ASSERT_TRUE(testreg::DeleteTree(HKEY_CURRENT_USER, Join(kTestConfig, kSection)));
    (void)WriteText(kSection, "A", "made anew");
    EXPECT_EQ("made anew", UserValue(kTestConfig, kSection, "A").Text());
}

// A section that lets its reader only read is still shared for reading, and
// a write into it fails as a write of its own does, changing nothing.
TEST_F(ConfValueTest, ASectionThatOnlyLetsItselfBeReadIsSharedForReading) {
    StoreHere(REG_SZ, TextBytes("first"), "A");
    StoreHere(REG_SZ, TextBytes("second"), "B");
    const std::string path = Join(kTestConfig, kSection);
    ASSERT_TRUE(SetKeyDacl(path, "D:P(A;;KR;;;WD)"));
    {
        const SharedSectionReads shared;
        EXPECT_EQ("first", ReadText(kSection, "A"));
        EXPECT_EQ("second", ReadText(kSection, "B"));
        (void)WriteText(kSection, "A", "refused");
        EXPECT_EQ("first", ReadText(kSection, "A"));
    }
    EXPECT_EQ("first", UserValue(kTestConfig, kSection, "A").Text());
    ASSERT_TRUE(SetKeyDacl(path, "D:P(A;;KA;;;WD)"));
}

// Allocator that lets a number of blocks through and then fails.
int g_blocksAllowed = 0;
void* LimitedAllocate(size_t bytes) {
    if (g_blocksAllowed <= 0) {
        return nullptr;
    }
    --g_blocksAllowed;
    return malloc(bytes);
}

TEST_F(ConfValueTest, AFailedAllocationReadsAsAFailedRead) {
    StoreHere(REG_SZ, TextBytes("nineteen characters"));
    conf_value_testing::SetAllocator(LimitedAllocate);

    g_blocksAllowed = 0;  // not even the first block
    {
        UserSlot slot;
        EXPECT_EQ(nullptr, slot.data);
        EXPECT_FALSE(slot.Read());
        char out[8] = "before";
        EXPECT_FALSE(slot.GetString(out));
        // Writing does not need the block.
        EXPECT_FALSE(slot.Write(REG_SZ, "w", 2, false));
        EXPECT_EQ("w", UserValue(kTestConfig, kSection, kName).Text());
    }

    StoreHere(REG_SZ, TextBytes("nineteen characters"));
    g_blocksAllowed = 1;  // the first block, but not the larger one
    UserSlot slot;
    EXPECT_FALSE(slot.Read());
    EXPECT_EQ(0u, slot.type);
    EXPECT_EQ(0u, slot.size);
    EXPECT_EQ(4u, slot.Capacity());
    // The first block is still there for a value that fits it.
    StoreHere(REG_DWORD, DwordBytes(9));
    ASSERT_TRUE(slot.Read());
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), slot.type);
}

// Machine-wide slots. The launcher's own settings are all per-user; these
// use a root of the tests' own under HKEY_LOCAL_MACHINE.
class MachineSlotTest : public ConfValueTest {
protected:
    void SetUp() override { UseRoots(kTestRoot, kTestRoot); }

    std::string SectionPath() const { return Join(kTestRoot, kSection); }
    testreg::Value MachineValue(REGSAM view = 0) const {
        return testreg::Get(HKEY_LOCAL_MACHINE, SectionPath(), kName, view);
    }
    testreg::Value UserCopy() const { return UserValue(kTestRoot, kSection, kName); }
};

TEST_F(MachineSlotTest, ReadTakesThePerUserCopyFirstWhateverItsType) {
    ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, SectionPath(), kName, "machine"));
    {
        ConfValue slot(kSection, kName);
        ASSERT_TRUE(slot.Read());
        EXPECT_EQ("machine", GotString(slot));
    }
    {
        ConfValue userOnly(kSection, kName);
        userOnly.userOnly = true;
        EXPECT_FALSE(userOnly.Read());
    }
    ASSERT_TRUE(testreg::SetDword(HKEY_CURRENT_USER, SectionPath(), kName, 7));
    ConfValue slot(kSection, kName);
    ASSERT_TRUE(slot.Read());
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), slot.type);
    EXPECT_EQ(DwordBytes(7), std::vector<unsigned char>(slot.data, slot.data + 4));
    char out[16] = "before";
    EXPECT_FALSE(slot.GetString(out));
}

TEST_F(MachineSlotTest, AllowedWriteWithoutAPerUserCopyWritesTheMachineOnly) {
    ConfValue slot(kSection, kName);
    DWORD number = 3;
    EXPECT_TRUE(slot.Write(REG_DWORD, &number, 4, false));
    testreg::Value machine = MachineValue();
    ASSERT_TRUE(machine.exists);
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), machine.type);
    EXPECT_EQ(3u, machine.Dword());
    // The refresh opens, never creates: no per-user key appears.
    EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, kTestRoot));
}

TEST_F(MachineSlotTest, AnExistingPerUserCopyIsRefreshedUnderItsOwnType) {
    ASSERT_TRUE(testreg::SetString(HKEY_CURRENT_USER, SectionPath(), kName, "old text"));
    ConfValue slot(kSection, kName);
    DWORD number = 0x00333231;  // "123" as bytes
    EXPECT_TRUE(slot.Write(REG_DWORD, &number, 4, false));
    EXPECT_EQ(number, MachineValue().Dword());
    testreg::Value copy = UserCopy();
    ASSERT_TRUE(copy.exists);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), copy.type);
    EXPECT_EQ(DwordBytes(number), copy.data);
    // So a later read sees the new bytes, not the old text.
    ASSERT_TRUE(slot.Read());
    EXPECT_EQ("123", GotString(slot));

    // A per-user section without the value gets no value.
    ConfValue other(kSection, "Other");
    EXPECT_TRUE(other.Write(REG_DWORD, &number, 4, false));
    EXPECT_FALSE(UserValue(kTestRoot, kSection, "Other").exists);
}

TEST_F(MachineSlotTest, ADeniedMachineWriteFallsBackToThePerUserValue) {
    // Locked at the root (the section cannot be created) or at the section
    // (the value cannot be set).
    const std::string lockedKeys[] = {kTestRoot, SectionPath()};
    for (const std::string& locked : lockedKeys) {
        SCOPED_TRACE(locked);
        (void)testreg::DeleteTree(HKEY_LOCAL_MACHINE, kTestRoot);
        (void)testreg::DeleteTree(HKEY_CURRENT_USER, kTestRoot);
        ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, SectionPath()));
        ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, locked, testreg::kReadOnlySddl));

        ConfValue slot(kSection, kName);
        slot.mirror32 = true;  // a refused write is not mirrored either
        DWORD number = 11;
        EXPECT_FALSE(slot.Write(REG_DWORD, &number, 4, false));
        EXPECT_FALSE(MachineValue(KEY_WOW64_64KEY).exists);
        EXPECT_FALSE(MachineValue(KEY_WOW64_32KEY).exists);
        testreg::Value copy = UserCopy();
        ASSERT_TRUE(copy.exists);
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), copy.type);
        EXPECT_EQ(11u, copy.Dword());
    }
}

TEST_F(MachineSlotTest, Mirror32RepeatsTheWriteInThe32BitViewOfThe64BitBuildOnly) {
    const bool is32BitBuild = sizeof(void*) == 4;
    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror);
        (void)testreg::DeleteTree(HKEY_LOCAL_MACHINE, kTestRoot, KEY_WOW64_32KEY);
        (void)testreg::DeleteTree(HKEY_LOCAL_MACHINE, kTestRoot, KEY_WOW64_64KEY);
        ConfValue slot(kSection, kName);
        slot.mirror32 = mirror;
        DWORD number = 21;
        EXPECT_TRUE(slot.Write(REG_DWORD, &number, 4, false));
        // Each build writes its own view; only the 64-bit build mirrors.
        EXPECT_EQ(!is32BitBuild, MachineValue(KEY_WOW64_64KEY).exists);
        EXPECT_EQ(is32BitBuild || mirror, MachineValue(KEY_WOW64_32KEY).exists);
        if (MachineValue(KEY_WOW64_32KEY).exists) {
            EXPECT_EQ(21u, MachineValue(KEY_WOW64_32KEY).Dword());
        }
    }
}

}  // namespace

namespace {

// The same machine-wide write done by another process: once with the test's
// own rights, once as a standard user, against a key shaped like a real
// HKLM\SOFTWARE key that only administrators may write.
TEST_F(MachineSlotTest, AStandardUserFallsBackToThePerUserValue) {
    struct Case {
        bool asStandardUser;
        long exitCode;
        bool machineWritten;
        bool userWritten;
    };
    const Case cases[] = {
        {false, 11, true, false},
        {true, 10, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asStandardUser);
        (void)testreg::DeleteTree(HKEY_LOCAL_MACHINE, kTestRoot);
        (void)testreg::DeleteTree(HKEY_CURRENT_USER, kTestRoot);
        ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, kTestRoot));
        ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, kTestRoot, testreg::kMachineKeySddl));

        const std::string command = std::string("\"") + ONDREL_TEST_BIN_DIR +
                                    "\\tests\\settings_machine_write.exe\" \"" + kTestRoot + "\" " +
                                    kSection + " " + kName + " 31";
        EXPECT_EQ(c.exitCode, testproc::Run(command, 30000, c.asStandardUser));
        EXPECT_EQ(c.machineWritten, MachineValue().exists);
        testreg::Value copy = UserCopy();
        EXPECT_EQ(c.userWritten, copy.exists);
        EXPECT_EQ(c.machineWritten ? 31u : 0u, MachineValue().Dword());
        EXPECT_EQ(c.userWritten ? 31u : 0u, copy.Dword());
    }
}

}  // namespace
