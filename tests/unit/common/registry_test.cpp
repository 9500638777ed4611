#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <string>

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

namespace {

constexpr char kHeldScratch[] = ONDREL_FACT_RELEASE_KEY "\\ondrel_held_key_test";

class HeldMachineKeys : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kHeldScratch); }
    void TearDown() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kHeldScratch); }

    static DWORD Marker(HKEY key) {
        DWORD value = 0;
        DWORD size = sizeof(value);
        return RegQueryValueExA(key, "m", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                                &size) == ERROR_SUCCESS
                   ? value
                   : 0;
    }
};

// A held key is found by its path, whatever the letter case, and only with
// the access it was opened with; a key of its own for that path is a copy
// that outlives nothing of the held one, and a path not held is opened.
TEST_F(HeldMachineKeys, AreFoundByPathAndAccessAndLentAsCopies) {
    unique_hkey made;
    ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, kHeldScratch, KEY_WRITE, made));
    const DWORD marker = 7;
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(made.get(), "m", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&marker),
                             sizeof(marker)));
    made.reset();

    unique_hkey opened;
    ASSERT_TRUE(OpenKeyItself(HKEY_LOCAL_MACHINE, kHeldScratch, KEY_READ, opened));
    HoldMachineKey(kHeldScratch, KEY_READ, opened);
    EXPECT_FALSE(opened) << "the key held is no longer the caller's";

    std::string upper = kHeldScratch;
    for (char& c : upper) {
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    const HKEY held = HeldMachineKey(upper.c_str(), KEY_READ);
    ASSERT_NE(nullptr, held);
    EXPECT_EQ(nullptr, HeldMachineKey(kHeldScratch, KEY_READ | KEY_SET_VALUE));
    EXPECT_EQ(nullptr, HeldMachineKey((std::string(kHeldScratch) + "\\other").c_str(), KEY_READ));

    unique_hkey copy;
    ASSERT_TRUE(OpenHeldOrItself(kHeldScratch, KEY_READ, copy));
    EXPECT_NE(held, copy.get());
    EXPECT_EQ(7u, Marker(copy.get()));
    copy.reset();
    EXPECT_EQ(7u, Marker(HeldMachineKey(kHeldScratch, KEY_READ))) << "closing the copy closed it";

    // A key held anew for the same path takes the old one's place.
    ASSERT_TRUE(OpenKeyItself(HKEY_LOCAL_MACHINE, kHeldScratch, KEY_READ, opened));
    const HKEY second = opened.get();
    HoldMachineKey(kHeldScratch, KEY_READ, opened);
    EXPECT_EQ(second, HeldMachineKey(kHeldScratch, KEY_READ));

    // Not held: opened itself, or not at all.
    std::string below = std::string(kHeldScratch) + "\\below";
    ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, below.c_str(), KEY_WRITE, made));
    made.reset();
    EXPECT_TRUE(OpenHeldOrItself(below.c_str(), KEY_READ, copy));
    EXPECT_TRUE(copy);
    std::string missing = std::string(kHeldScratch) + "\\missing";
    EXPECT_FALSE(OpenHeldOrItself(missing.c_str(), KEY_READ, copy));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

}  // namespace
