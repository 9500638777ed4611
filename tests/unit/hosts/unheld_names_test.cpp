// Profiles whose key name or "Location" the ANSI code page cannot hold:
// the launcher sees them only through the ANSI registry functions, with
// '?' or look-alikes in place of those letters, and cannot use them. They
// are skipped like any other unusable profile, and the others still count.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/scoped.h"
#include "hosts/discovery.h"
#include "tests/support/files.h"
#include "tests/support/suite_facts.h"
#include "tests/support/wide_names.h"

namespace {

const wchar_t* const kReleaseW = suitefacts::kReleaseKeyW;

// The ANSI helpers cannot remove keys with such names: this goes by the
// wide names, before and after.
struct WideReleaseKey {
    WideReleaseKey() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kReleaseW); }
    ~WideReleaseKey() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kReleaseW); }
};

bool AddProfileW(const std::wstring& key, const std::wstring& location) {
    unique_hkey profile;
    std::wstring path = std::wstring(kReleaseW) + L"\\" + key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, profile.put(), nullptr) != ERROR_SUCCESS) {
        return false;
    }
    return RegSetValueExW(profile.get(), L"Location", 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(location.c_str()),
                          static_cast<DWORD>((location.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

TEST(DiscoveryOfUnheldNames, SkipsTheProfileAndGoesOn) {
    wchar_t letter = testwide::LetterOutsideCodePage();
    ASSERT_NE(0, letter) << "this system's ANSI code page holds every candidate letter";
    WideReleaseKey release;
    testfs::TempDir dir;
    std::wstring plainFolder = testwide::Widen(dir / "ZW");
    testwide::ScopedTree unheldFolder(testwide::Widen(dir.path()) + L"\\" +
                                      testwide::FolderNameWith(letter));
    ASSERT_TRUE(testwide::WriteFile(plainFolder + L"\\ZWCAD.exe", "MZ"));
    ASSERT_TRUE(testwide::WriteFile(unheldFolder / L"ZWCAD.exe", "MZ"));

    // Each would be a complete profile to a program that reads wide names.
    ASSERT_TRUE(AddProfileW(L"A_key " + std::wstring(1, letter), plainFolder));
    ASSERT_TRUE(AddProfileW(L"B_location", unheldFolder.path()));
    ASSERT_TRUE(AddProfileW(L"C_plain", plainFolder));

    Vector<cad_t> found;
    EXPECT_EQ(1, EnumerateCadInstallations(found, 2018));
    EXPECT_STREQ("ZWCAD 2018 [C_plain]", found[0].name);
}

}  // namespace
