#include <gtest/gtest.h>

#include <windows.h>

#include "common/registry.h"
#include "tests/support/suite_facts.h"

namespace {

// A scratch key of the user's own, removed again whatever a test did.
constexpr char kScratch[] = ONDREL_FACT_SETTINGS_TOP "\\ondrel_registry_test";

class RegistryKeys : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, kScratch); }
    void TearDown() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, kScratch);
        RegDeleteKeyA(HKEY_CURRENT_USER, suitefacts::kSettingsTop);  // only when it is empty
    }

    static bool Exists(const char* path) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return false;
        }
        RegCloseKey(key);
        return true;
    }
};

TEST_F(RegistryKeys, OpenFindsOnlyWhatIsThereAndSaysWhyNot) {
    unique_hkey key;
    EXPECT_FALSE(OpenKey(HKEY_CURRENT_USER, kScratch, KEY_READ, key));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_FALSE(key) << "a failed open hands out no key";
    EXPECT_FALSE(Exists(kScratch)) << "opening never creates";

    ASSERT_TRUE(CreateKey(HKEY_CURRENT_USER, kScratch, KEY_WRITE, key));
    key.reset();
    EXPECT_TRUE(OpenKey(HKEY_CURRENT_USER, kScratch, KEY_READ, key));
    EXPECT_TRUE(key);
}

TEST_F(RegistryKeys, CreateMakesTheWholePathAndOpenOrCreateReusesIt) {
    char path[200];
    ASSERT_LT(wsprintfA(path, "%s\\a\\b", kScratch), 200);
    unique_hkey created;
    ASSERT_TRUE(CreateKey(HKEY_CURRENT_USER, path, KEY_WRITE, created));
    const DWORD marker = 7;
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(created.get(), "m", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&marker), sizeof(marker)));
    created.reset();

    unique_hkey reopened;
    ASSERT_TRUE(OpenOrCreateKey(HKEY_CURRENT_USER, path, KEY_READ, reopened));
    DWORD value = 0;
    DWORD size = sizeof(value);
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(reopened.get(), "m", nullptr, nullptr,
                                              reinterpret_cast<BYTE*>(&value), &size));
    EXPECT_EQ(marker, value) << "the existing key is opened, not replaced";
}

TEST_F(RegistryKeys, AFailedCallLeavesTheOwnerEmptyNotHoldingTheOldKey) {
    unique_hkey key;
    ASSERT_TRUE(CreateKey(HKEY_CURRENT_USER, kScratch, KEY_WRITE, key));
    // A parent that is no key fails every call.
    EXPECT_FALSE(OpenKey(nullptr, "x", KEY_READ, key));
    EXPECT_FALSE(key);
    ASSERT_TRUE(CreateKey(HKEY_CURRENT_USER, kScratch, KEY_WRITE, key));
    EXPECT_FALSE(OpenOrCreateKey(nullptr, "x", KEY_WRITE, key));
    EXPECT_FALSE(key);
    EXPECT_NE(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
}

}  // namespace
