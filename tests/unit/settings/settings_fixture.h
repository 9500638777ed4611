#pragma once
// Shared set-up of the settings tests: every key they may touch is deleted
// before and after each test, and the two settings roots are put back as
// they were.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "settings/conf_value.h"
#include "settings/config_roots.h"
#include "tests/support/registry.h"
#include "tests/support/roots_guard.h"
#include "tests/support/suite_facts.h"

namespace settingstest {

// A root of our own for the slot and typed-setting tests, with distinct
// settings and defaults keys below it so "under both roots" can be seen.
constexpr const char* kTestRoot = ONDREL_FACT_SETTINGS_TOP "\\Ondrel settings test";
constexpr const char* kTestConfig = ONDREL_FACT_SETTINGS_TOP "\\Ondrel settings test\\Config";
constexpr const char* kTestConfigDef = ONDREL_FACT_SETTINGS_TOP "\\Ondrel settings test\\ConfigDef";

inline std::string Join(const std::string& root, const std::string& section) {
    return root + "\\" + section;
}

inline testreg::Value UserValue(const std::string& root, const std::string& section,
                                const std::string& name) {
    return testreg::Get(HKEY_CURRENT_USER, Join(root, section), name);
}

inline std::vector<unsigned char> Bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// A text as stored with its terminating zero.
inline std::vector<unsigned char> TextBytes(const std::string& text) {
    std::vector<unsigned char> bytes = Bytes(text);
    bytes.push_back(0);
    return bytes;
}

inline std::vector<unsigned char> DwordBytes(DWORD number) {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<unsigned char>(number >> (8 * i)));
    }
    return bytes;
}

// Names of the keys directly below `path`, in registry order.
inline std::vector<std::string> SubKeys(HKEY hive, const std::string& path) {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(hive, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return names;
    }
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

// Gives the slots blocks that are followed by more bytes of digits, so that
// reading past the data a query returned shows in what is read (and stays
// inside memory the test owns).
inline void* DigitPaddedAllocate(size_t bytes) {
    const size_t pad = 16;
    unsigned char* block = static_cast<unsigned char*>(malloc(bytes + pad + 1));
    if (block != nullptr) {
        memset(block, '7', bytes + pad);
        block[bytes + pad] = 0;
    }
    return block;
}

class DigitPaddedBlocks {
public:
    DigitPaddedBlocks() { conf_value_testing::SetAllocator(DigitPaddedAllocate); }
    ~DigitPaddedBlocks() { conf_value_testing::SetAllocator(nullptr); }
    DigitPaddedBlocks(const DigitPaddedBlocks&) = delete;
    DigitPaddedBlocks& operator=(const DigitPaddedBlocks&) = delete;
};

class SettingsTest : public ::testing::Test {
protected:
    testroots::RootsGuard roots_;
    testreg::ScopedTree userTest_{HKEY_CURRENT_USER, kTestRoot};
    testreg::ScopedTree userV7_{HKEY_CURRENT_USER, kRootV7};
    testreg::ScopedTree userV6_{HKEY_CURRENT_USER, kRootV6};
    testreg::ScopedTree machine32_{HKEY_LOCAL_MACHINE, kTestRoot, KEY_WOW64_32KEY};
    testreg::ScopedTree machine64_{HKEY_LOCAL_MACHINE, kTestRoot, KEY_WOW64_64KEY};

    void UseRoots(const char* root, const char* defRoot) {
        g_configRoot = root;
        g_configDefRoot = defRoot;
    }

    // Stores raw bytes per-user; a `type` of 0 stores nothing.
    void StoreUser(const std::string& root, const std::string& section, const std::string& name,
                   DWORD type, const std::vector<unsigned char>& bytes) {
        if (type == 0) {
            return;
        }
        ASSERT_TRUE(testreg::SetRaw(HKEY_CURRENT_USER, Join(root, section), name, type,
                                    bytes.data(), static_cast<DWORD>(bytes.size())));
    }

    // Stores a REG_SZ without its terminating zero. The registry counts a
    // zero that directly follows the data as part of the text, so the byte
    // after the data is made non-zero.
    void StoreUserUnterminated(const std::string& root, const std::string& section,
                               const std::string& name, const std::string& text) {
        const std::string followed = text + "#";
        ASSERT_TRUE(testreg::SetRaw(HKEY_CURRENT_USER, Join(root, section), name, REG_SZ,
                                    followed.data(), static_cast<DWORD>(text.size())));
        ASSERT_EQ(text.size(),
                  testreg::Get(HKEY_CURRENT_USER, Join(root, section), name).data.size());
    }
};

// The one value a typed setting of a test keeps, `name` in `section`, with
// both roots pointing at the test's own keys.
class TypedSettingTest : public SettingsTest {
protected:
    // `tamperedText`: what a change behind the setting's back stores.
    TypedSettingTest(const char* section, const char* name, const char* tamperedText)
        : section_(section), name_(name), tamperedText_(tamperedText) {}

    void SetUp() override { UseRoots(kTestConfig, kTestConfigDef); }

    void Store(DWORD type, const std::vector<unsigned char>& bytes,
               const char* root = kTestConfig) {
        StoreUser(root, section_, name_, type, bytes);
    }
    testreg::Value Stored(const char* root = kTestConfig) const {
        return UserValue(root, section_, name_);
    }
    // A change made behind the setting's back, as a REG_SZ: a write of the
    // setting afterwards replaces it.
    void Tamper() { Store(REG_SZ, TextBytes(tamperedText_)); }
    [[nodiscard]] bool Tampered() const {
        return Stored().type == REG_SZ && Stored().Text() == tamperedText_;
    }

private:
    const char* const section_;
    const char* const name_;
    const char* const tamperedText_;
};

}  // namespace settingstest
