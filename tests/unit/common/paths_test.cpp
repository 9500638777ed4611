#include <gtest/gtest.h>

#include <direct.h>
#include <windows.h>

#include <shlobj.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "common/paths.h"
#include "common/text.h"
#include "tests/support/case_names.h"

namespace {

using testcase::operator<<;

struct JoinCase {
    const char* folder;
    const char* name;
    const char* expected;
};

class PathJoinTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(PathJoinTest, JoinsByTheBackslashRules) {
    const JoinCase& c = GetParam();
    char buffer[kPathCapacity];
    ASSERT_TRUE(CopyText(buffer, c.folder));
    ASSERT_TRUE(PathJoin(buffer, c.name));
    EXPECT_STREQ(c.expected, buffer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathJoinTest,
    ::testing::Values(JoinCase{"C:\\ZW", "ZWCAD.exe", "C:\\ZW\\ZWCAD.exe"},
                      JoinCase{"C:\\ZW\\", "ZWCAD.exe", "C:\\ZW\\ZWCAD.exe"},
                      // After a trailing backslash every leading backslash of the name goes.
                      JoinCase{"C:\\ZW\\", "\\\\ZWCAD.exe", "C:\\ZW\\ZWCAD.exe"},
                      // Without one, the name's leading backslashes all stay.
                      JoinCase{"C:\\ZW", "\\\\ZWCAD.exe", "C:\\ZW\\\\ZWCAD.exe"},
                      JoinCase{"", "ZWCAD.exe", "ZWCAD.exe"},
                      JoinCase{"", "\\ZWCAD.exe", "\\ZWCAD.exe"},
                      JoinCase{"C:\\Suite\\bin", "..\\dotnet", "C:\\Suite\\bin\\..\\dotnet"},
                      JoinCase{"C:\\ZW", "", "C:\\ZW\\"}, JoinCase{"C:\\ZW\\", "", "C:\\ZW\\"}));

// Whole folder paths, from a drive's root or on a share, against texts that
// would be taken relative to some current directory.
struct FolderCase {
    const char* path;
    bool whole;
};

// As a C string literal: a byte above ASCII shows escaped, so that the
// results' XML stays well-formed.
void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.path);
}

class IsAbsoluteFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(IsAbsoluteFolderTest, AcceptsOnlyDriveRootsAndShares) {
    EXPECT_EQ(GetParam().whole, IsAbsoluteFolder(GetParam().path)) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsAbsoluteFolderTest,
    ::testing::Values(
        FolderCase{"C:\\ZW", true}, FolderCase{"c:\\", true},
        FolderCase{"Z:\\Program Files\\ZWCAD 2018\\", true}, FolderCase{"\\\\server\\share", true},
        FolderCase{"\\\\server\\share\\", true}, FolderCase{"\\\\server\\share\\ZWCAD", true},
        FolderCase{"\\\\?\\C:\\ZW", true},  // the long form names its drive too
        FolderCase{"", false}, FolderCase{".", false}, FolderCase{"ZW", false},
        FolderCase{"ZW\\", false}, FolderCase{"..\\ZW", false}, FolderCase{".\\ZW", false},
        FolderCase{"\\ZW", false},  // the root of whichever drive is current
        FolderCase{"C:", false},    // the drive's current directory
        FolderCase{"C:ZW", false}, FolderCase{"C:/ZW", false}, FolderCase{"1:\\ZW", false},
        FolderCase{"\xC1:\\ZW", false},  // a letter, but not an ASCII one
        FolderCase{"CC:\\", false}, FolderCase{"\\\\", false}, FolderCase{"\\\\server", false},
        FolderCase{"\\\\server\\", false}, FolderCase{"\\\\\\share", false},
        FolderCase{"\\\\server\\\\share", false}));

// %LOCALAPPDATA% is taken as it stands when it names a whole path that
// fits; anything else leaves the question to the shell.
struct AppDataCase {
    const char* label;
    std::wstring value;
    bool unset;
    bool fromVariable;
};

class LocalAppDataTest : public ::testing::TestWithParam<AppDataCase> {
protected:
    void SetUp() override {
        DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", saved_, MAX_PATH);
        hadValue_ = length > 0 && length < MAX_PATH;
        ASSERT_TRUE(SUCCEEDED(
            SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, shell_)));
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"LOCALAPPDATA", hadValue_ ? saved_ : nullptr);
    }
    wchar_t saved_[MAX_PATH] = L"";
    bool hadValue_ = false;
    wchar_t shell_[MAX_PATH] = L"";
};

TEST_P(LocalAppDataTest, TakesTheVariableOnlyWhenItNamesAWholeFolder) {
    const AppDataCase& c = GetParam();
    ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", c.unset ? nullptr : c.value.c_str()));
    wchar_t folder[MAX_PATH];
    ASSERT_TRUE(GetLocalAppDataFolder(folder));
    EXPECT_EQ(c.fromVariable ? c.value : std::wstring(shell_), std::wstring(folder));
}

const std::wstring kLongest = L"C:\\" + std::wstring(MAX_PATH - 4, L'x');

INSTANTIATE_TEST_SUITE_P(
    Values, LocalAppDataTest,
    ::testing::Values(AppDataCase{"DriveRoot", L"D:\\Datos\\Local", false, true},
                      AppDataCase{"Share", L"\\\\servidor\\perfiles\\Local", false, true},
                      AppDataCase{"LongestThatFits", kLongest, false, true},
                      AppDataCase{"OneTooLong", kLongest + L"x", false, false},
                      AppDataCase{"Unset", L"", true, false},
                      AppDataCase{"Empty", L"", false, false},
                      AppDataCase{"Relative", L"Local", false, false},
                      AppDataCase{"DriveWithoutRoot", L"C:Local", false, false},
                      AppDataCase{"RootOfTheCurrentDrive", L"\\Local", false, false},
                      AppDataCase{"ServerWithoutShare", L"\\\\servidor", false, false},
                      AppDataCase{"ThreeBackslashes", L"\\\\\\Local", false, false}),
    testcase::ByLabel());

TEST(PathJoin, FillsTheBufferExactlyAndReportsOneByteMore) {
    // 10 bytes hold 9 characters: "abc" + "\" + "defgh" fits exactly.
    char exact[10] = "abc";
    EXPECT_TRUE(PathJoin(exact, "defgh"));
    EXPECT_STREQ("abc\\defgh", exact);

    char tooSmall[10] = "abc";
    EXPECT_FALSE(PathJoin(tooSmall, "defghi"));
    EXPECT_STREQ("abc", tooSmall) << "a join that does not fit leaves the folder alone";

    char noRoomForSeparator[10] = "abcdefgh";
    EXPECT_FALSE(PathJoin(noRoomForSeparator, "x"));
    EXPECT_STREQ("abcdefgh", noRoomForSeparator);
}

TEST(PathJoin, RefusesAFolderThatIsNotTerminatedWithinItsBuffer) {
    char folder[4];
    memcpy(folder, "abcd", 4);
    EXPECT_FALSE(PathJoin(folder, "x"));
    EXPECT_EQ(0, memcmp(folder, "abcd", 4));
}

std::string ExecutableFolder() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string text(path, length);
    return text.substr(0, text.find_last_of('\\'));
}

TEST(GetModuleDir, GivesTheExecutablesFolderWithoutTrailingBackslash) {
    char folder[kPathCapacity];
    ASSERT_TRUE(GetModuleDir(folder));
    EXPECT_EQ(ExecutableFolder(), folder);
    EXPECT_NE('\\', folder[strlen(folder) - 1]);
}

TEST(GetModuleDir, ReportsAPathThatDoesNotFitInsteadOfCuttingIt) {
    std::string expected = ExecutableFolder();
    // Room for the folder but not for the whole executable path.
    size_t capacity = expected.size() + 2;
    char small[kPathCapacity];
    ASSERT_LT(capacity, sizeof(small));
    EXPECT_FALSE(GetModuleDir(small, capacity));
    EXPECT_LT(strlen(small), capacity);
}

// The name a roomy buffer gets, to measure the cases below against.
std::string FullModuleName(HMODULE module) {
    char name[1024];
    DWORD length = GetModuleFileNameA(module, name, sizeof(name));
    return length > 0 && length < sizeof(name) ? std::string(name, length) : std::string();
}

// A module name is taken whole or not at all: a buffer one byte short
// gets a cut name from the system, which must not come out as a path.
struct ModulePathCase {
    const char* label;
    size_t (*capacity)(size_t nameLength);
    bool whole;
};

TEST(GetModulePath, TakesTheWholeNameOrNothing) {
    const ModulePathCase cases[] = {
        {"roomy", [](size_t n) { return n + 50; }, true},
        {"room for the terminator exactly", [](size_t n) { return n + 1; }, true},
        {"one byte short: no room for the terminator", [](size_t n) { return n; }, false},
        {"two bytes short", [](size_t n) { return n - 1; }, false},
        {"much too small", [](size_t) -> size_t { return 4; }, false},
        {"room for the terminator alone", [](size_t) -> size_t { return 1; }, false},
    };
    // The executable itself, and a module loaded from another folder.
    const HMODULE modules[] = {nullptr, GetModuleHandleA("kernel32.dll")};
    for (HMODULE module : modules) {
        const std::string expected = FullModuleName(module);
        ASSERT_GT(expected.size(), 4u);
        for (const ModulePathCase& c : cases) {
            SCOPED_TRACE(expected + ": " + c.label);
            char out[1100];
            const size_t capacity = c.capacity(expected.size());
            ASSERT_LE(capacity, sizeof(out));
            memset(out, 'x', sizeof(out));
            EXPECT_EQ(c.whole, GetModulePath(module, out, capacity));
            EXPECT_EQ(c.whole ? expected : std::string(), std::string(out, strnlen(out, capacity)));
        }
    }
    char untouched[2] = "x";
    EXPECT_FALSE(GetModulePath(nullptr, untouched, 0));
    EXPECT_STREQ("x", untouched) << "no room at all: nothing is written";
}

}  // namespace
