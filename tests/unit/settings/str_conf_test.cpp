#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "settings/str_conf.h"
#include "tests/support/case_names.h"
#include "tests/unit/settings/settings_fixture.h"

namespace {

using testcase::operator<<;

using settingstest::Bytes;
using settingstest::DwordBytes;
using settingstest::kTestConfigDef;
using settingstest::kTestRoot;
using settingstest::TextBytes;

const char* const kSection = "Texts";
const char* const kName = "Text";

class StrConfTest : public settingstest::TypedSettingTest {
protected:
    StrConfTest() : TypedSettingTest(kSection, kName, "tampered") {}
};

struct LoadCase {
    const char* label;
    DWORD storedType;  // 0: nothing stored
    std::vector<unsigned char> stored;
    const char* defaultText;
    std::string expected;
    std::vector<unsigned char> rootAfter;  // REG_SZ bytes under the settings root
    bool defaultWritten;                   // and the same under the defaults root
};

class StrConfLoad : public StrConfTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(StrConfLoad, FirstGetLoadsOrStoresTheDefault) {
    const LoadCase& c = GetParam();
    Store(c.storedType, c.stored);
    {
        StrConfUsuario setting(kSection, kName, c.defaultText);
        // Construction alone touches nothing.
        EXPECT_EQ(c.storedType != 0, Stored().exists);
        EXPECT_EQ(c.expected, setting.Get());
        testreg::Value root = Stored();
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), root.type);
        EXPECT_EQ(c.rootAfter, root.data);
        testreg::Value def = Stored(kTestConfigDef);
        EXPECT_EQ(c.defaultWritten, def.exists);
        if (c.defaultWritten) {
            EXPECT_EQ(static_cast<DWORD>(REG_SZ), def.type);
            EXPECT_EQ(c.rootAfter, def.data);
        }
        // Loaded once: a second Get does not read or write again.
        Tamper();
        EXPECT_EQ(c.expected, setting.Get());
    }
    EXPECT_EQ("tampered", Stored().Text());
}

const std::string k600(600, 'x');

INSTANTIATE_TEST_SUITE_P(
    StoredForms, StrConfLoad,
    ::testing::Values(
        LoadCase{"missing", 0, {}, "dflt", "dflt", TextBytes("dflt"), true},
        LoadCase{"missing_empty_default", 0, {}, "", "", {0}, true},
        LoadCase{"dword", REG_DWORD, DwordBytes(7), "dflt", "dflt", TextBytes("dflt"), true},
        LoadCase{"expand_sz", REG_EXPAND_SZ, TextBytes("abc"), "dflt", "dflt", TextBytes("dflt"),
                 true},
        LoadCase{"binary", REG_BINARY, Bytes("abc"), "", "", {0}, true},
        LoadCase{"text", REG_SZ, TextBytes("abc"), "dflt", "abc", TextBytes("abc"), false},
        LoadCase{"quoted", REG_SZ, TextBytes("\"abc\""), "dflt", "abc", TextBytes("\"abc\""),
                 false},
        LoadCase{"empty_text", REG_SZ, TextBytes(""), "dflt", "", TextBytes(""), false},
        LoadCase{"long_text_cut", REG_SZ, TextBytes(k600), "", k600.substr(0, 499), TextBytes(k600),
                 false},
        LoadCase{"long_default_cut",
                 0,
                 {},
                 k600.c_str(),
                 k600.substr(0, 499),
                 TextBytes(k600.substr(0, 499)),
                 true}),
    testcase::ByLabel());

TEST_F(StrConfTest, AnAssignmentIsWrittenOnceAtDestructionEvenWhenEqual) {
    Store(REG_SZ, TextBytes("same"));
    {
        StrConfUsuario setting(kSection, kName, "");
        EXPECT_TRUE(setting.Set("same"));
        Tamper();  // nothing written by Set itself
        EXPECT_EQ("tampered", Stored().Text());
    }
    EXPECT_EQ("same", Stored().Text());
    EXPECT_FALSE(Stored(kTestConfigDef).exists);

    // Without an assignment, destruction writes nothing.
    {
        StrConfUsuario setting(kSection, kName, "");
        EXPECT_STREQ("same", setting.Get());
        Tamper();
    }
    EXPECT_EQ("tampered", Stored().Text());
}

TEST_F(StrConfTest, SetThenGetWritesAtGetAndNotAgain) {
    Store(REG_SZ, TextBytes("old"));
    {
        StrConfUsuario setting(kSection, kName, "");
        EXPECT_TRUE(setting.Set("new"));
        EXPECT_EQ("old", Stored().Text());
        EXPECT_STREQ("new", setting.Get());
        EXPECT_EQ("new", Stored().Text());
        Tamper();
        EXPECT_STREQ("new", setting.Get());  // clean now: no second write
        EXPECT_EQ("tampered", Stored().Text());
    }
    EXPECT_EQ("tampered", Stored().Text());
}

TEST_F(StrConfTest, SetOnAMissingValueStoresTheDefaultFirst) {
    {
        StrConfUsuario setting(kSection, kName, "dflt");
        EXPECT_TRUE(setting.Set("name"));
        EXPECT_EQ("dflt", Stored().Text());
        EXPECT_EQ("dflt", Stored(kTestConfigDef).Text());
    }
    EXPECT_EQ("name", Stored().Text());
    EXPECT_EQ("dflt", Stored(kTestConfigDef).Text());
}

TEST_F(StrConfTest, TheWriteBackUsesTheRootInForceWhenTheSettingDies) {
    Store(REG_SZ, TextBytes("here"));
    {
        StrConfUsuario setting(kSection, kName, "");
        EXPECT_TRUE(setting.Set("moved"));
        UseRoots(kTestRoot, kTestRoot);
    }
    EXPECT_EQ("here", Stored().Text());
    EXPECT_EQ("moved", Stored(kTestRoot).Text());
}

TEST_F(StrConfTest, TextsBeyond499CharactersAreRefused) {
    const std::string longest(499, 'a');
    const std::string tooLong(500, 'b');
    Store(REG_SZ, TextBytes("kept"));
    {
        StrConfUsuario setting(kSection, kName, "");
        EXPECT_FALSE(setting.Set(tooLong.c_str()));
        EXPECT_STREQ("kept", setting.Get());
        Tamper();
    }
    EXPECT_EQ("tampered", Stored().Text());  // the refused text marked nothing
    {
        StrConfUsuario setting(kSection, kName, "");
        EXPECT_TRUE(setting.Set(longest.c_str()));
    }
    EXPECT_EQ(longest, Stored().Text());
    StrConfUsuario reread(kSection, kName, "");
    EXPECT_EQ(longest, reread.Get());
}

TEST_F(StrConfTest, ASettingWithTooLongANameKeepsItsDefaultAndWritesNothing) {
    const std::string tooLong(100, 'n');
    {
        StrConfUsuario setting(kSection, tooLong.c_str(), "dflt");
        EXPECT_STREQ("dflt", setting.Get());
        EXPECT_TRUE(setting.Set("other"));
        EXPECT_STREQ("other", setting.Get());
    }
    EXPECT_FALSE(testreg::KeyExists(HKEY_CURRENT_USER, kTestRoot));
}

}  // namespace
