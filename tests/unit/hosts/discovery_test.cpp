#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "hosts/discovery.h"
#include "tests/support/case_names.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/suite_facts.h"
#include "test_paths.h"

namespace {

using testcase::operator<<;

const char* const kRelease = suitefacts::kReleaseKey;

class Discovery : public ::testing::Test {
protected:
    // Both views are cleaned: the view tests put profiles into either.
    testreg::ScopedTree release32_{HKEY_LOCAL_MACHINE, kRelease, KEY_WOW64_32KEY};
    testreg::ScopedTree release64_{HKEY_LOCAL_MACHINE, kRelease, KEY_WOW64_64KEY};
    testfs::TempDir dir_;

    // A CAD folder holding ZWCAD.exe.
    std::string CadFolder(const std::string& name) {
        std::string folder = dir_ / name;
        EXPECT_TRUE(testfs::WriteFile(folder + "\\ZWCAD.exe", "MZ"));
        return folder;
    }

    void AddProfile(const std::string& profile, const std::string& location, REGSAM view = 0) {
        ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, std::string(kRelease) + "\\" + profile,
                                       "Location", location, REG_SZ, view));
    }

    std::vector<std::string> Names(Vector<cad_t>& found) {
        std::vector<std::string> names;
        for (int i = 0; i < found.Count(); ++i) {
            names.push_back(found[i].name);
        }
        return names;
    }
};

TEST_F(Discovery, NoReleaseKeyOrNoProfilesFindsNothing) {
    Vector<cad_t> found;
    EXPECT_EQ(0, EnumerateCadInstallations(found, 2018));
    ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, kRelease));
    EXPECT_EQ(0, EnumerateCadInstallations(found, 2018));
    EXPECT_EQ(0, found.Count());
}

TEST_F(Discovery, DescribesEachProfileWithOrWithoutTrailingBackslash) {
    std::string folder = CadFolder("ZW");
    AddProfile("Default", folder);
    AddProfile("Second", folder + "\\");
    Vector<cad_t> found;
    ASSERT_EQ(2, EnumerateCadInstallations(found, 2018));

    const cad_t& first = found[0];
    EXPECT_EQ(2018, first.version);
    EXPECT_EQ(-1, first.subVersion);
    EXPECT_STREQ(ONDREL_FACT_RELEASE_KEY "\\Default", first.regKey);
    EXPECT_STREQ("ZWCAD 2018 [Default]", first.name);
    EXPECT_EQ(folder, first.location);
    EXPECT_EQ(folder + "\\ZWCAD.exe", first.exePath);
    EXPECT_STREQ("", first.appsParent);
    EXPECT_STREQ("", first.spare);
    EXPECT_FALSE(first.use64View);
    EXPECT_FALSE(first.ready);

    EXPECT_STREQ("ZWCAD 2018 [Second]", found[1].name);
    EXPECT_EQ(folder + "\\", found[1].location);
    EXPECT_EQ(folder + "\\ZWCAD.exe", found[1].exePath);
}

TEST_F(Discovery, SkippedProfilesDoNotStopTheOnesAfterThem) {
    std::string folder = CadFolder("ZW");
    AddProfile("A_ok", folder);
    ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, std::string(kRelease) + "\\B_noLocation"));
    AddProfile("C_noExe", dir_ / "empty");
    // A folder of that name is no program.
    ASSERT_TRUE(testfs::MakeDirs(dir_ / "exeIsAFolder\\ZWCAD.exe"));
    AddProfile("C_exeIsAFolder", dir_ / "exeIsAFolder");
    AddProfile("D_locked", folder);
    ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, std::string(kRelease) + "\\D_locked",
                                    "D:P(A;;KA;;;SY)"));
    AddProfile("E_ok", folder);
    Vector<cad_t> found;
    EXPECT_EQ(2, EnumerateCadInstallations(found, 2018));
    EXPECT_EQ((std::vector<std::string>{"ZWCAD 2018 [A_ok]", "ZWCAD 2018 [E_ok]"}), Names(found));
}

TEST_F(Discovery, ALocationOfAnotherTypeIsTakenByteForByte) {
    std::string folder = CadFolder("bin%TEMP%");
    // Binary data without a terminator, and an expandable text left unexpanded.
    ASSERT_TRUE(testreg::SetRaw(HKEY_LOCAL_MACHINE, std::string(kRelease) + "\\Binary", "Location",
                                REG_BINARY, folder.data(), static_cast<DWORD>(folder.size())));
    AddProfile("Expand", "", 0);
    ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, std::string(kRelease) + "\\Expand",
                                   "Location", folder, REG_EXPAND_SZ));
    Vector<cad_t> found;
    ASSERT_EQ(2, EnumerateCadInstallations(found, 2018));
    EXPECT_EQ(folder, found[0].location);
    EXPECT_EQ(folder + "\\ZWCAD.exe", found[0].exePath);
    EXPECT_EQ(folder, found[1].location);
}

// A "Location" that is not a whole folder path would be looked up from the
// current directory. Each row names the current directory's own ZWCAD.exe
// in another way, so a profile that is not skipped shows up at once.
struct RelativeLocationCase {
    const char* label;
    std::string (*location)(const std::string& cwd);  // cwd: "X:\...\cwd"
};

const RelativeLocationCase kRelativeLocations[] = {
    {"Empty",
     [](const std::string&) {
         return std::string();
     }},
    {"Dot",
     [](const std::string&) {
         return std::string(".");
     }},
    {"SubFolder",
     [](const std::string&) {
         return std::string("ZW");
     }},
    {"SubFolderWithBackslash",
     [](const std::string&) {
         return std::string("ZW\\");
     }},
    {"DotSubFolder",
     [](const std::string&) {
         return std::string(".\\ZW");
     }},
    {"UpAndBack",
     [](const std::string& cwd) {
         return "..\\" + cwd.substr(cwd.rfind('\\') + 1);
     }},
    // From the root of the current drive, the drive left out.
    {"RootRelative",
     [](const std::string& cwd) {
         return cwd.substr(2);
     }},
    // The drive's own current directory: the same folder.
    {"DriveRelative",
     [](const std::string& cwd) {
         return cwd.substr(0, 2) + "ZW";
     }},
    {"OneLeadingBackslashOnly",
     [](const std::string& cwd) {
         return "\\" + cwd.substr(3);
     }},
};

class DiscoveryOfRelativeLocation : public Discovery,
                                    public ::testing::WithParamInterface<RelativeLocationCase> {};

TEST_P(DiscoveryOfRelativeLocation, IsSkippedLikeAProfileWithoutZwcad) {
    std::string cwd = CadFolder("cwd");
    CadFolder("cwd\\ZW");
    AddProfile("A_relative", GetParam().location(cwd));
    AddProfile("B_whole", CadFolder("ZW"));
    char previous[MAX_PATH];
    GetCurrentDirectoryA(sizeof(previous), previous);
    ASSERT_TRUE(SetCurrentDirectoryA(cwd.c_str()));
    Vector<cad_t> found;
    int count = EnumerateCadInstallations(found, 2018);
    SetCurrentDirectoryA(previous);
    EXPECT_EQ(1, count) << "Location \"" << GetParam().location(cwd) << "\"";
    EXPECT_EQ(std::vector<std::string>{"ZWCAD 2018 [B_whole]"}, Names(found));
}

INSTANTIATE_TEST_SUITE_P(Locations, DiscoveryOfRelativeLocation,
                         ::testing::ValuesIn(kRelativeLocations), testcase::ByLabel());

TEST_F(Discovery, ReplacesWhatTheVectorHeldBefore) {
    AddProfile("Only", CadFolder("ZW"));
    Vector<cad_t> found;
    cad_t stale = {};
    for (int i = 0; i < 3; ++i) {
        found.Add(stale);
    }
    EXPECT_EQ(1, EnumerateCadInstallations(found, 2018));
    EXPECT_STREQ("ZWCAD 2018 [Only]", found[0].name);
}

// Texts that do not fit the record's 200-byte fields: the profile is skipped
// and the scan goes on.
TEST_F(Discovery, OversizedTextsSkipTheProfileAndNothingOverruns) {
    std::string folder = CadFolder("ZW");
    // 172 characters still fit the key path "SOFTWARE\ZWSoft\ZWCAD\2018\" + name.
    std::string fits(172, 'k');
    std::string tooLongForKey(173, 'm');
    std::string tooLongForName(199, 'n');
    std::string tooLongForRegistryRecord(230, 'p');  // longer than the name field itself
    AddProfile("a" + fits.substr(1), folder);
    AddProfile("b" + tooLongForKey.substr(1), folder);
    AddProfile("c" + tooLongForName.substr(1), folder);
    AddProfile("d" + tooLongForRegistryRecord.substr(1), folder);

    // "Location" filling all 200 bytes without a terminator.
    std::string fullLocation(200, 'x');
    ASSERT_TRUE(testreg::SetRaw(HKEY_LOCAL_MACHINE, std::string(kRelease) + "\\e_full", "Location",
                                REG_SZ, fullLocation.data(), 200));
    // A folder of 190 characters leaves no room for "\ZWCAD.exe" in 199.
    std::string longFolder = "C:\\" + std::string(187, 'f');
    AddProfile("f_noRoomForExe", longFolder);
    AddProfile("g_ok", folder);

    Vector<cad_t> found;
    ASSERT_EQ(2, EnumerateCadInstallations(found, 2018));
    EXPECT_EQ("ZWCAD 2018 [a" + fits.substr(1) + "]", std::string(found[0].name));
    EXPECT_EQ(std::string(kRelease) + "\\a" + fits.substr(1), found[0].regKey);
    EXPECT_EQ(199u, strlen(found[0].regKey));
    EXPECT_STREQ("ZWCAD 2018 [g_ok]", found[1].name);
}

TEST_F(Discovery, ALocationWithAnExactlyFittingTerminatorIsUsed) {
    // 189 characters + "\ZWCAD.exe" = 199, the most exePath holds.
    std::string folder = dir_.path();
    folder += "\\" + std::string(189 - folder.size() - 1, 'q');
    ASSERT_EQ(189u, folder.size());
    ASSERT_TRUE(testfs::WriteFile(folder + "\\ZWCAD.exe", "MZ"));
    AddProfile("Long", folder);
    Vector<cad_t> found;
    ASSERT_EQ(1, EnumerateCadInstallations(found, 2018));
    EXPECT_EQ(199u, strlen(found[0].exePath));
}

// Each build reads the view of its own bitness and only that one.
TEST_F(Discovery, ReadsOnlyTheRegistryViewOfItsOwnBitness) {
    std::string folder = CadFolder("ZW");
    AddProfile("In32", folder, KEY_WOW64_32KEY);
    AddProfile("In64", folder, KEY_WOW64_64KEY);
    Vector<cad_t> found;
    ASSERT_EQ(1, EnumerateCadInstallations(found, 2018));
    EXPECT_STREQ(ONDREL_BUILD_IS_32BIT ? "ZWCAD 2018 [In32]" : "ZWCAD 2018 [In64]", found[0].name);
}

}  // namespace
