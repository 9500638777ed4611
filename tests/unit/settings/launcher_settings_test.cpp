#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "settings/launcher_settings.h"
#include "tests/support/case_names.h"
#include "tests/unit/settings/settings_fixture.h"

namespace {

using testcase::operator<<;

using settingstest::Bytes;
using settingstest::DwordBytes;
using settingstest::Join;
using settingstest::TextBytes;
using settingstest::UserValue;

const std::string kV7 = kRootV7;
const std::string kV6 = kRootV6;

cad_t Profile(const std::string& name) {
    cad_t cad = {};
    EXPECT_LT(name.size(), sizeof(cad.name));
    memcpy(cad.name, name.c_str(), name.size() + 1);
    return cad;
}

class LauncherSettingsTest : public settingstest::SettingsTest {
protected:
    // As start-up leaves them.
    void SetUp() override { UseRoots(kRootV7, kRootV7); }

    void ExpectRoots(const char* root, const char* defRoot) {
        EXPECT_STREQ(root, g_configRoot);
        EXPECT_STREQ(defRoot, g_configDefRoot);
    }
    void ExpectDword(const std::string& root, const std::string& section, const std::string& name,
                     DWORD number) {
        testreg::Value value = UserValue(root, section, name);
        EXPECT_TRUE(value.exists) << root << "\\" << section << " " << name;
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), value.type) << name;
        EXPECT_EQ(DwordBytes(number), value.data) << name;
    }
    void ExpectText(const std::string& root, const std::string& section, const std::string& name,
                    const std::string& text) {
        testreg::Value value = UserValue(root, section, name);
        EXPECT_TRUE(value.exists) << root << "\\" << section << " " << name;
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), value.type) << name;
        EXPECT_EQ(TextBytes(text), value.data) << name;
    }
    std::vector<std::string> Values(const std::string& root, const std::string& section) {
        return testreg::ValueNames(HKEY_CURRENT_USER, Join(root, section));
    }
    std::vector<std::string> Sorted(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(LauncherSettingsTest, AFirstRunThatLaunchesOneProfileLeavesTheKnownLayout) {
    // The start-up decision, then Launch's two settings steps.
    char saved[kSavedNameCapacity] = "garbage";
    EXPECT_FALSE(ReadSavedCadAndRepair(saved));
    EXPECT_STREQ("", saved);
    SaveSelectedCad(Profile("ZWCAD 2018 [Default]"), false);
    MarkLaunched();

    ExpectText(kV7, "ZW2018", "CAD", "ZWCAD 2018 [Default]");
    ExpectDword(kV7, "ZW2018", "Reparar", 0);
    EXPECT_EQ(Sorted({"CAD", "Reparar"}), Sorted(Values(kV7, "ZW2018")));
    ExpectDword(kRootV7Config, "General", "LanzadorOndrel6", 1);
    ExpectDword(kRootV7ConfigDef, "General", "LanzadorOndrel6", 0);
    EXPECT_EQ(std::vector<std::string>{"LanzadorOndrel6"}, Values(kRootV7Config, "General"));
    EXPECT_EQ(std::vector<std::string>{"LanzadorOndrel6"}, Values(kRootV7ConfigDef, "General"));
    EXPECT_EQ(Sorted({"Config", "ConfigDef", "ZW2018"}),
              Sorted(settingstest::SubKeys(HKEY_CURRENT_USER, kV7)));
    EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, kV6));
    ExpectRoots(kRootV7Config, kRootV7ConfigDef);
}

TEST_F(LauncherSettingsTest, ARepairCrossesTheRestartAndTheResumeWritesUnderVersion6) {
    const cad_t cad = Profile("ZWCAD 2018 [Second]");
    // Unelevated instance: the chooser sends the profile to repair.
    SaveSelectedCad(cad, true);
    ExpectText(kV7, "ZW2018", "CAD", cad.name);
    ExpectDword(kV7, "ZW2018", "Reparar", 1);

    // The next instance: start-up roots, resume, Launch.
    UseRoots(kRootV7, kRootV7);
    char saved[kSavedNameCapacity] = "";
    EXPECT_TRUE(ReadSavedCadAndRepair(saved));
    EXPECT_STREQ(cad.name, saved);
    ExpectDword(kV7, "ZW2018", "Reparar", 0);
    MarkNewProfile();
    ExpectRoots(kRootV6, kRootV6);
    SaveSelectedCad(cad, false);
    MarkLaunched();

    ExpectDword(kRootV6Config, "General", "NuevoPerfil_", 1);
    ExpectDword(kRootV6ConfigDef, "General", "NuevoPerfil_", 1);
    ExpectText(kV6, "ZW2018", "CAD", cad.name);
    EXPECT_EQ(std::vector<std::string>{"CAD"}, Values(kV6, "ZW2018"));
    ExpectDword(kRootV7Config, "General", "LanzadorOndrel6", 1);
    ExpectDword(kRootV7ConfigDef, "General", "LanzadorOndrel6", 0);
    ExpectRoots(kRootV7Config, kRootV7ConfigDef);

    // A second start finds the flag consumed.
    UseRoots(kRootV7, kRootV7);
    EXPECT_FALSE(ReadSavedCadAndRepair(saved));
    EXPECT_STREQ(cad.name, saved);
}

struct RepairCase {
    const char* label;
    DWORD storedType;  // 0: nothing stored
    std::vector<unsigned char> stored;
    bool pending;
    bool defaultWritten;  // 0 also written under the defaults root
};

class RepairFlag : public LauncherSettingsTest, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(RepairFlag, IsConsumedAndLeftAsTheNumberZero) {
    const RepairCase& c = GetParam();
    // Distinct roots, so a default can be told from an ordinary write.
    UseRoots(kRootV7Config, kRootV7ConfigDef);
    StoreUser(kRootV7Config, "ZW2018", "CAD", REG_SZ, TextBytes("Perfil"));
    StoreUser(kRootV7Config, "ZW2018", "Reparar", c.storedType, c.stored);
    char saved[kSavedNameCapacity] = "";
    EXPECT_EQ(c.pending, ReadSavedCadAndRepair(saved));
    EXPECT_STREQ("Perfil", saved);
    ExpectDword(kRootV7Config, "ZW2018", "Reparar", 0);
    EXPECT_EQ(c.defaultWritten, UserValue(kRootV7ConfigDef, "ZW2018", "Reparar").exists);
    if (c.defaultWritten) {
        ExpectDword(kRootV7ConfigDef, "ZW2018", "Reparar", 0);
    }
    EXPECT_FALSE(UserValue(kRootV7ConfigDef, "ZW2018", "CAD").exists);
    ExpectRoots(kRootV7Config, kRootV7ConfigDef);
}

INSTANTIATE_TEST_SUITE_P(
    StoredForms, RepairFlag,
    ::testing::Values(RepairCase{"one", REG_DWORD, DwordBytes(1), true, false},
                      RepairCase{"five", REG_DWORD, DwordBytes(5), true, false},
                      RepairCase{"minus_one", REG_DWORD, DwordBytes(0xFFFFFFFF), true, false},
                      RepairCase{"zero", REG_DWORD, DwordBytes(0), false, false},
                      RepairCase{"text_one", REG_SZ, TextBytes("1"), true, false},
                      RepairCase{"binary", REG_BINARY, DwordBytes(1), false, true},
                      RepairCase{"missing", 0, {}, false, true}),
    testcase::ByLabel());

// A flag that reads as 0 is not pending, and consuming it writes nothing:
// every start of a ready machine passes here. Each stored form would look
// different after a write of the number 0 (a REG_DWORD of 4 bytes).
TEST_F(LauncherSettingsTest, AFlagThatReadsZeroIsLeftAsItIsStored) {
    std::vector<unsigned char> longZero = DwordBytes(0);
    longZero.insert(longZero.end(), {0x07, 0x08, 0x09, 0x0A});
    struct Case {
        const char* label;
        DWORD storedType;
        std::vector<unsigned char> stored;
    };
    const Case cases[] = {
        {"dword_zero_with_bytes_after_it", REG_DWORD, longZero},
        {"text_zero", REG_SZ, TextBytes("0")},
        {"text_without_digits", REG_SZ, TextBytes("abc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        (void)testreg::DeleteTree(HKEY_CURRENT_USER, kV7);
        StoreUser(kV7, "ZW2018", "CAD", REG_SZ, TextBytes("Perfil"));
        StoreUser(kV7, "ZW2018", "Reparar", c.storedType, c.stored);
        char saved[kSavedNameCapacity] = "";
        EXPECT_FALSE(ReadSavedCadAndRepair(saved));
        EXPECT_STREQ("Perfil", saved);
        testreg::Value flag = UserValue(kV7, "ZW2018", "Reparar");
        EXPECT_TRUE(flag.exists);
        EXPECT_EQ(c.storedType, flag.type);
        EXPECT_EQ(c.stored, flag.data);
    }
}

TEST_F(LauncherSettingsTest, TheSavedNameIsReadWithoutQuotesAndCutToTheBuffer) {
    const std::string longest(199, 'n');
    const std::string tooLong(300, 'm');
    struct Case {
        DWORD storedType;
        std::vector<unsigned char> stored;
        std::string expected;
        bool defaultWritten;
    };
    const Case cases[] = {
        {REG_SZ, TextBytes("ZWCAD 2018 [Default]"), "ZWCAD 2018 [Default]", false},
        {REG_SZ, TextBytes("\"ZWCAD 2018 [Default]\""), "ZWCAD 2018 [Default]", false},
        {REG_SZ, TextBytes(longest), longest, false},
        {REG_SZ, TextBytes(tooLong), tooLong.substr(0, 199), false},
        {REG_DWORD, DwordBytes(3), "", true},
        {0, {}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.size());
        (void)testreg::DeleteTree(HKEY_CURRENT_USER, kV7);
        UseRoots(kRootV7Config, kRootV7ConfigDef);
        StoreUser(kRootV7Config, "ZW2018", "CAD", c.storedType, c.stored);
        char saved[kSavedNameCapacity];
        memset(saved, 'g', sizeof(saved));
        ReadSavedCad(saved);
        EXPECT_EQ(c.expected, saved);
        if (c.defaultWritten) {
            ExpectText(kRootV7Config, "ZW2018", "CAD", "");
            ExpectText(kRootV7ConfigDef, "ZW2018", "CAD", "");
        } else {
            EXPECT_EQ(c.stored, UserValue(kRootV7Config, "ZW2018", "CAD").data);
            EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, kRootV7ConfigDef));
        }
        EXPECT_FALSE(UserValue(kRootV7Config, "ZW2018", "Reparar").exists);
    }
}

TEST_F(LauncherSettingsTest, SavingWithoutRepairNeverTouchesTheRepairFlag) {
    struct Case {
        DWORD storedType;
        std::vector<unsigned char> stored;
    };
    const Case cases[] = {
        {0, {}},
        {REG_DWORD, DwordBytes(1)},
        {REG_SZ, TextBytes("1")},
        {REG_BINARY, Bytes("xy")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedType);
        (void)testreg::DeleteTree(HKEY_CURRENT_USER, kV7);
        StoreUser(kV7, "ZW2018", "Reparar", c.storedType, c.stored);
        SaveSelectedCad(Profile("Elegido"), false);
        ExpectText(kV7, "ZW2018", "CAD", "Elegido");
        testreg::Value flag = UserValue(kV7, "ZW2018", "Reparar");
        EXPECT_EQ(c.storedType != 0, flag.exists);
        EXPECT_EQ(c.storedType, flag.type);
        EXPECT_EQ(c.stored, flag.data);
        ExpectRoots(kRootV7, kRootV7);
    }
}

TEST_F(LauncherSettingsTest, SavingForRepairSetsTheFlagAndStoresDefaultsFirst) {
    UseRoots(kRootV7Config, kRootV7ConfigDef);
    const std::string longest(199, 'p');
    SaveSelectedCad(Profile(longest), true);
    ExpectText(kRootV7Config, "ZW2018", "CAD", longest);
    ExpectText(kRootV7ConfigDef, "ZW2018", "CAD", "");
    ExpectDword(kRootV7Config, "ZW2018", "Reparar", 1);
    ExpectDword(kRootV7ConfigDef, "ZW2018", "Reparar", 0);
    ExpectRoots(kRootV7Config, kRootV7ConfigDef);

    char saved[kSavedNameCapacity] = "";
    EXPECT_TRUE(ReadSavedCadAndRepair(saved));
    EXPECT_EQ(longest, saved);
}

TEST_F(LauncherSettingsTest, ANameThatFillsItsWholeRecordBufferIsCutNotOverrun) {
    cad_t cad = {};
    memset(cad.name, 'q', sizeof(cad.name));  // no terminating zero
    memset(cad.location, 'L', sizeof(cad.location));
    SaveSelectedCad(cad, false);
    ExpectText(kV7, "ZW2018", "CAD", std::string(199, 'q'));
}

// What each marker operation writes and where it leaves the roots. Stored as
// the text "1", an already-set marker reads as 1 and stays text unless
// something writes it.
struct MarkerCase {
    const char* label;
    std::function<void()> operation;
    const char* root;     // where the marker lives
    const char* defRoot;  // where its default goes
    const char* name;
    DWORD storedType;  // 0: nothing stored under `root`
    std::vector<unsigned char> stored;
    std::vector<unsigned char> rootAfter;  // REG_DWORD bytes, or the stored bytes
    DWORD rootTypeAfter;
    bool defaultWritten;
    DWORD defaultNumber;
    const char* rootsAfter;
    const char* defRootsAfter;
};

class Markers : public LauncherSettingsTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(Markers, WriteOnlyWhenNeededAndRepointTheRootsAlways) {
    const MarkerCase& c = GetParam();
    StoreUser(c.root, "General", c.name, c.storedType, c.stored);
    c.operation();
    testreg::Value marker = UserValue(c.root, "General", c.name);
    EXPECT_EQ(c.rootTypeAfter, marker.type);
    EXPECT_EQ(c.rootAfter, marker.data);
    EXPECT_EQ(c.defaultWritten, UserValue(c.defRoot, "General", c.name).exists);
    if (c.defaultWritten) {
        ExpectDword(c.defRoot, "General", c.name, c.defaultNumber);
    }
    ExpectRoots(c.rootsAfter, c.defRootsAfter);
    // Nothing lands under the start-up root.
    EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, Join(kV7, "General")));
    EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, Join(kV6, "General")));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, Markers,
    ::testing::Values(MarkerCase{"launched_first_time",
                                 MarkLaunched,
                                 kRootV7Config,
                                 kRootV7ConfigDef,
                                 "LanzadorOndrel6",
                                 0,
                                 {},
                                 DwordBytes(1),
                                 REG_DWORD,
                                 true,
                                 0,
                                 kRootV7Config,
                                 kRootV7ConfigDef},
                      MarkerCase{"launched_already_set", MarkLaunched, kRootV7Config,
                                 kRootV7ConfigDef, "LanzadorOndrel6", REG_SZ, TextBytes("1"),
                                 TextBytes("1"), REG_SZ, false, 0, kRootV7Config, kRootV7ConfigDef},
                      MarkerCase{"launched_was_zero", MarkLaunched, kRootV7Config, kRootV7ConfigDef,
                                 "LanzadorOndrel6", REG_DWORD, DwordBytes(0), DwordBytes(1),
                                 REG_DWORD, false, 0, kRootV7Config, kRootV7ConfigDef},
                      MarkerCase{"new_profile_first_time",
                                 MarkNewProfile,
                                 kRootV6Config,
                                 kRootV6ConfigDef,
                                 "NuevoPerfil_",
                                 0,
                                 {},
                                 DwordBytes(1),
                                 REG_DWORD,
                                 true,
                                 1,
                                 kRootV6,
                                 kRootV6},
                      MarkerCase{"new_profile_already_set", MarkNewProfile, kRootV6Config,
                                 kRootV6ConfigDef, "NuevoPerfil_", REG_SZ, TextBytes("1"),
                                 TextBytes("1"), REG_SZ, false, 1, kRootV6, kRootV6},
                      MarkerCase{"new_profile_was_zero", MarkNewProfile, kRootV6Config,
                                 kRootV6ConfigDef, "NuevoPerfil_", REG_DWORD, DwordBytes(0),
                                 DwordBytes(1), REG_DWORD, false, 1, kRootV6, kRootV6}),
    testcase::ByLabel());

TEST_F(LauncherSettingsTest, TheReadingAndSavingOperationsLeaveTheRootsAlone) {
    const std::function<void()> operations[] = {
        [] {
            char out[kSavedNameCapacity];
            ReadSavedCad(out);
        },
        [] {
            char out[kSavedNameCapacity];
            (void)ReadSavedCadAndRepair(out);
        },
        [] { SaveSelectedCad(Profile("A"), false); },
        [] { SaveSelectedCad(Profile("A"), true); },
    };
    const char* const startRoots[][2] = {
        {kRootV7, kRootV7},
        {kRootV6, kRootV6},
        {kRootV7Config, kRootV7ConfigDef},
    };
    for (const auto& roots : startRoots) {
        for (const auto& operation : operations) {
            SCOPED_TRACE(roots[0]);
            UseRoots(roots[0], roots[1]);
            operation();
            EXPECT_EQ(roots[0], g_configRoot);
            EXPECT_EQ(roots[1], g_configDefRoot);
        }
        // And what they wrote went under those roots.
        ExpectText(roots[0], "ZW2018", "CAD", "A");
    }
}

}  // namespace
