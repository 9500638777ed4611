#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "settings/int_conf.h"
#include "tests/support/case_names.h"
#include "tests/unit/settings/settings_fixture.h"

namespace {

using testcase::operator<<;

using settingstest::DwordBytes;
using settingstest::kTestConfig;
using settingstest::kTestConfigDef;
using settingstest::TextBytes;

const char* const kSection = "Numbers";
const char* const kName = "Number";

// Tampered with as a REG_SZ, so that any write of the setting (always a
// REG_DWORD) shows.
class IntConfTest : public settingstest::TypedSettingTest {
protected:
    IntConfTest() : TypedSettingTest(kSection, kName, "99") {}
};

struct ReadCase {
    const char* label;
    DWORD storedType;  // 0: nothing stored
    std::vector<unsigned char> stored;
    int32_t expected;
    bool replacedByDefault;  // default written as REG_DWORD under both roots
};

class IntConfRead : public IntConfTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IntConfRead, ConstructionReadsOrStoresTheDefaultAtOnce) {
    const ReadCase& c = GetParam();
    const int32_t kDefault = 3;
    Store(c.storedType, c.stored);
    IntConf setting(kSection, kName, kDefault);
    EXPECT_EQ(c.expected, setting.Get());
    testreg::Value root = Stored();
    testreg::Value def = Stored(kTestConfigDef);
    if (c.replacedByDefault) {
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), root.type);
        EXPECT_EQ(DwordBytes(kDefault), root.data);
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), def.type);
        EXPECT_EQ(DwordBytes(kDefault), def.data);
    } else {
        // A readable value is left exactly as stored.
        EXPECT_EQ(c.storedType, root.type);
        EXPECT_EQ(c.stored, root.data);
        EXPECT_FALSE(def.exists);
    }
}

std::vector<unsigned char> EightBytes() {
    return {0x0C, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
}

INSTANTIATE_TEST_SUITE_P(
    StoredForms, IntConfRead,
    ::testing::Values(ReadCase{"missing", 0, {}, 3, true},
                      ReadCase{"dword", REG_DWORD, DwordBytes(12), 12, false},
                      ReadCase{"dword_zero", REG_DWORD, DwordBytes(0), 0, false},
                      ReadCase{"dword_minus_one", REG_DWORD, DwordBytes(0xFFFFFFFF), -1, false},
                      ReadCase{"dword_eight_bytes", REG_DWORD, EightBytes(), 12, false},
                      ReadCase{"dword_one_byte", REG_DWORD, {5}, 5, false},
                      ReadCase{"dword_empty", REG_DWORD, {}, 0, false},
                      ReadCase{"text_12", REG_SZ, TextBytes("12"), 12, false},
                      ReadCase{"text_abc", REG_SZ, TextBytes("abc"), 0, false},
                      ReadCase{"text_signed_with_tail", REG_SZ, TextBytes("  -42x"), -42, false},
                      ReadCase{"binary", REG_BINARY, {1, 2, 3, 4}, 3, true},
                      ReadCase{"expand_sz", REG_EXPAND_SZ, TextBytes("12"), 3, true},
                      ReadCase{"qword", REG_QWORD, {7, 0, 0, 0, 0, 0, 0, 0}, 3, true}),
    testcase::ByLabel());

TEST_F(IntConfTest, SetWritesOnlyAChangeAndOnlyUnderTheSettingsRoot) {
    Store(REG_DWORD, DwordBytes(5));
    {
        IntConf setting(kSection, kName, 0);
        Tamper();
        setting.Set(5);  // the current number: nothing written
        EXPECT_TRUE(Tampered());
        setting.Set(8);
        testreg::Value root = Stored();
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), root.type);
        EXPECT_EQ(DwordBytes(8), root.data);
        EXPECT_EQ(8, setting.Get());
        Tamper();
    }
    // The destructor writes nothing, and no default was involved.
    EXPECT_TRUE(Tampered());
    EXPECT_FALSE(Stored(kTestConfigDef).exists);
}

TEST_F(IntConfTest, ATextNumberStaysTextUntilItChanges) {
    Store(REG_SZ, TextBytes("1"));
    {
        IntConf setting(kSection, kName, 0);
        setting.Set(1);
    }
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), Stored().type);
    {
        IntConf setting(kSection, kName, 0);
        setting.Set(0);
    }
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), Stored().type);
    EXPECT_EQ(0u, Stored().Dword());
}

struct RangeCase {
    const char* label;
    int32_t low, high;
    int32_t stored;
    int32_t got;          // Get before any Set
    int32_t assigned;     // then Set(assigned)
    bool written;         // whether that Set wrote at all
    int32_t storedAfter;  // the number under the settings root afterwards
    bool asDefault;       // and whether it also went under the defaults root
};

class IntConfRange : public IntConfTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(IntConfRange, GetAndSetKeepTheNumberInRange) {
    const RangeCase& c = GetParam();
    Store(REG_DWORD, DwordBytes(static_cast<DWORD>(c.stored)));
    IntConf setting(kSection, kName, 0);
    setting.SetRange(c.low, c.high);
    EXPECT_EQ(c.got, setting.Get());
    EXPECT_EQ(DwordBytes(static_cast<DWORD>(c.stored)), Stored().data);  // Get changes nothing

    setting.Set(c.assigned);
    EXPECT_EQ(DwordBytes(static_cast<DWORD>(c.written ? c.storedAfter : c.stored)), Stored().data);
    testreg::Value def = Stored(kTestConfigDef);
    EXPECT_EQ(c.asDefault, def.exists);
    if (c.asDefault) {
        EXPECT_EQ(DwordBytes(static_cast<DWORD>(c.storedAfter)), def.data);
    }
    EXPECT_EQ(c.storedAfter, setting.Get());
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, IntConfRange,
    ::testing::Values(RangeCase{"above_clamped_on_get", 0, 10, 15, 10, 5, true, 5, false},
                      RangeCase{"below_clamped_on_get", 0, 10, -5, 0, 7, true, 7, false},
                      RangeCase{"set_above_stored_as_default", 0, 10, 4, 4, 20, true, 10, true},
                      RangeCase{"set_below_stored_as_default", 2, 10, 4, 4, -3, true, 2, true},
                      RangeCase{"set_at_bound_is_ordinary", 0, 10, 4, 4, 10, true, 10, false},
                      // Set compares with the number as held, not as Get shows it.
                      RangeCase{"set_equal_to_held_number", 0, 10, 15, 10, 15, false, 10, false},
                      RangeCase{"equal_bounds_mean_no_range", 3, 3, 15, 15, 40, true, 40, false}),
    testcase::ByLabel());

TEST_F(IntConfTest, TheNumberComesOnlyFromTheBytesTheLastReadReturned) {
    int32_t number = 0;
    {
        // The block still holds the bytes of a longer earlier value; the
        // short value read after it must not borrow them.
        ConfValue slot(kSection, kName);
        slot.userOnly = true;
        Store(REG_DWORD, DwordBytes(0xFFFFFFFF));
        ASSERT_TRUE(slot.Read());
        Store(REG_DWORD, {5});
        ASSERT_TRUE(slot.Read());
        ASSERT_TRUE(NumberFromSlot(slot, number));
        EXPECT_EQ(5, number);

        Store(REG_BINARY, DwordBytes(4));
        ASSERT_TRUE(slot.Read());
        number = 77;
        EXPECT_FALSE(NumberFromSlot(slot, number));
        EXPECT_EQ(77, number);
    }
    // A number text without a terminating zero that fills its block: the
    // digits after the block are not part of it.
    settingstest::DigitPaddedBlocks padded;
    const std::string texts[] = {"1234", "-123456"};
    const int32_t expected[] = {1234, -123456};
    for (size_t i = 0; i < 2; ++i) {
        StoreUserUnterminated(kTestConfig, kSection, kName, texts[i]);
        IntConf setting(kSection, kName, 0);
        EXPECT_EQ(expected[i], setting.Get()) << texts[i];
    }
}

}  // namespace
