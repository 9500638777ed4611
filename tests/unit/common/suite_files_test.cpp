#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "common/suite_files.h"
#include "tests/support/case_names.h"
#include "tests/support/names/common.h"

// Whether every path of a preparation fits, told before any of them is
// used. The lengths below are counted from the suite's own names: the
// longest runtime file, "superficiesOndrel7.dll", has 22 characters; every
// path must keep within 255.

namespace {

using testcase::operator<<;

// "C:\" and then letters up to `length` characters, and a trailing
// backslash within that length when asked.
std::string FolderOf(size_t length, bool trailingBackslash = false) {
    std::string folder = "C:\\";
    folder.append(length - folder.size() - (trailingBackslash ? 1 : 0), 'f');
    if (trailingBackslash) {
        folder += '\\';
    }
    return folder;
}

// ---------------------------------------------------------------------------
// The launcher's side: "<folder>\..\dotnet\superficiesOndrel7.dll" is 33
// characters past the folder, "<folder>\..\dotnet1.1\..." 36.

struct SourceCase {
    const char* label;
    size_t length;
    bool trailingBackslash;
    const char* runtimeFolder;
    bool withHostConfig;
    bool fits;
};

const SourceCase kSourceCases[] = {
    {"DotnetLongestThatFits", 222, false, "..\\dotnet", true, true},
    {"DotnetOneTooLong", 223, false, "..\\dotnet", true, false},
    {"DotnetWithoutHostConfigOneTooLong", 223, false, "..\\dotnet", false, false},
    // PathJoin puts no second backslash after the folder's own.
    {"DotnetAfterTrailingBackslash", 223, true, "..\\dotnet", true, true},
    {"DotnetAfterTrailingBackslashOneTooLong", 224, true, "..\\dotnet", true, false},
    {"OlderRuntimeLongestThatFits", 219, false, "..\\dotnet1.1", false, true},
    {"OlderRuntimeOneTooLong", 220, false, "..\\dotnet1.1", false, false},
    // The host's configuration always comes from ..\dotnet, the shorter.
    {"OlderRuntimeWithHostConfig", 219, false, "..\\dotnet1.1", true, true},
    {"ShortFolder", 20, false, "..\\dotnet", true, true},
};

class SourcePathsFitTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourcePathsFitTest, EveryPathFromTheLauncherFolderMustFit) {
    const SourceCase& c = GetParam();
    const std::string folder = FolderOf(c.length, c.trailingBackslash);
    ASSERT_EQ(c.length, folder.size());
    EXPECT_EQ(c.fits, SourcePathsFit(folder.c_str(), c.runtimeFolder, c.withHostConfig));
}

INSTANTIATE_TEST_SUITE_P(Cases, SourcePathsFitTest, ::testing::ValuesIn(kSourceCases),
                         testcase::ByLabel());

// ---------------------------------------------------------------------------
// The CAD folder's side: "<folder>\superficiesOndrel7.dll" is 23 characters
// past the folder, and its temporary names two more, which their own
// buffer has room for.

struct DestinationCase {
    const char* label;
    size_t length;
    bool trailingBackslash;
    bool fits;
};

const DestinationCase kDestinationCases[] = {
    {"LongestThatFits", 232, false, true},
    {"OneTooLong", 233, false, false},
    {"AfterTrailingBackslash", 233, true, true},
    {"AfterTrailingBackslashOneTooLong", 234, true, false},
    {"FullBuffer", 255, false, false},
    {"ShortFolder", 10, false, true},
};

class DestinationPathsFitTest : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(DestinationPathsFitTest, EveryPathInTheCadFolderMustFit) {
    const DestinationCase& c = GetParam();
    const std::string folder = FolderOf(c.length, c.trailingBackslash);
    ASSERT_EQ(c.length, folder.size());
    EXPECT_EQ(c.fits, DestinationPathsFit(folder.c_str()));
}

INSTANTIATE_TEST_SUITE_P(Cases, DestinationPathsFitTest, ::testing::ValuesIn(kDestinationCases),
                         testcase::ByLabel());

// Every temporary name of the longest destination that fits has room in
// the buffer made for it, the last one included.
TEST(PartialCopyNameTest, EveryNameOfTheLongestDestinationFits) {
    const std::string dest = FolderOf(232) + "\\superficiesOndrel7.dll";
    ASSERT_EQ(255u, dest.size());
    char name[kPartialPathCapacity];
    ASSERT_TRUE(PartialCopyName(dest.c_str(), 0, name, sizeof(name)));
    EXPECT_EQ(dest + "~", name);
    ASSERT_TRUE(PartialCopyName(dest.c_str(), kPartialNames - 1, name, sizeof(name)));
    EXPECT_EQ(dest + "~9", name);
    EXPECT_FALSE(PartialCopyName(dest.c_str(), kPartialNames, name, sizeof(name)))
        << "there are only so many names";
    EXPECT_FALSE(PartialCopyName(dest.c_str(), 1, name, dest.size() + 2)) << "no room for ~1";
}

// ---------------------------------------------------------------------------
// The launcher's own folder: whole as a Location must be, and short enough
// for a ZWCAD 2018 profile's preparation.

struct FolderCase {
    const char* label;
    std::string folder;
    LauncherFolderProblem problem;
};

const FolderCase kFolderCases[] = {
    {"DrivePath", "C:\\Ondrel\\bin", LauncherFolderProblem::None},
    {"Share", "\\\\server\\share\\Ondrel\\bin", LauncherFolderProblem::None},
    {"ShareRoot", "\\\\server\\share", LauncherFolderProblem::None},
    // How Wine names a launcher started from a share.
    {"ShareWithoutItsBackslashes", "UNC\\server\\share\\Ondrel\\bin",
     LauncherFolderProblem::NotWhole},
    {"FromTheCurrentDrivesRoot", "\\Ondrel\\bin", LauncherFolderProblem::NotWhole},
    {"DriveRelative", "C:Ondrel\\bin", LauncherFolderProblem::NotWhole},
    {"Relative", "bin", LauncherFolderProblem::NotWhole},
    {"Empty", "", LauncherFolderProblem::NotWhole},
    {"ServerWithoutShare", "\\\\server", LauncherFolderProblem::NotWhole},
    {"LongestThatFits", FolderOf(222), LauncherFolderProblem::None},
    {"OneTooLong", FolderOf(223), LauncherFolderProblem::TooLong},
    // Not whole comes first: its length does not matter.
    {"LongAndNotWhole", "UNC" + FolderOf(240).substr(2), LauncherFolderProblem::NotWhole},
};

class LauncherFolderProblemTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(LauncherFolderProblemTest, TellsWhatKeepsTheFolderFromBeingWorkedFrom) {
    const FolderCase& c = GetParam();
    EXPECT_EQ(c.problem, ProblemOfLauncherFolder(c.folder.c_str()));
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherFolderProblemTest, ::testing::ValuesIn(kFolderCases),
                         testcase::ByLabel());

}  // namespace
