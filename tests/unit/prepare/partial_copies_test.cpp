// Where a copy in progress goes: a name of its own beside the destination,
// the first one free, after what copies that were cut off left there.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/scoped.h"
#include "prepare/partial_copies.h"
#include "prepare_fixtures.h"
#include "tests/support/case_names.h"
#include "tests/support/files.h"

namespace {

using testcase::operator<<;

using namespace preptest;

// The CAD folder a copy goes into, in a temporary folder of its own.
class PartialCopiesTest : public ::testing::Test {
protected:
    testfs::TempDir dir_;
    std::string dest_ = dir_ / "cad";

    void SetUp() override { ASSERT_TRUE(testfs::MakeDirs(dest_)); }
};

// What lies under one of the names a copy in progress may take.
enum class Occupant { Free, Folder, EmptyFolder, StalePartial, InUse };

struct PartialNameCase {
    const char* label;
    std::vector<Occupant> occupants;  // of "<dest>~", "<dest>~1", ... in turn
    const char* chosen;               // the suffix taken, or null: none is free
};

const std::vector<Occupant> kNineFolders(9, Occupant::Folder);
const std::vector<Occupant> kTenFolders(10, Occupant::Folder);

const PartialNameCase kPartialNameCases[] = {
    {"AllFree", {}, "~"},
    {"AStalePartialIsRemovedAndItsNameTaken", {Occupant::StalePartial}, "~"},
    {"AFolderIsSkipped", {Occupant::Folder}, "~1"},
    // Whoever made it, a folder is never a copy of ours, empty or not.
    {"AnEmptyFolderIsSkippedAndKept", {Occupant::EmptyFolder, Occupant::EmptyFolder}, "~2"},
    {"AFileInUseIsSkipped", {Occupant::InUse}, "~1"},
    {"StalePartialsFurtherOnGoToo",
     {Occupant::Folder, Occupant::StalePartial, Occupant::StalePartial, Occupant::Free,
      Occupant::StalePartial, Occupant::Free, Occupant::Free, Occupant::Free, Occupant::Free,
      Occupant::StalePartial},
     "~1"},
    {"TheLastNameIsTheTenth", kNineFolders, "~9"},
    {"NoneFreeWhenAllTenAreFolders", kTenFolders, nullptr},
    {"NoneFreeWhenAllTenAreTaken",
     {Occupant::InUse, Occupant::Folder, Occupant::InUse, Occupant::Folder, Occupant::InUse,
      Occupant::Folder, Occupant::InUse, Occupant::Folder, Occupant::InUse, Occupant::Folder},
     nullptr},
};

std::string Suffix(size_t index) {
    return index == 0 ? std::string("~") : "~" + std::to_string(index);
}

class PartialNameChoice : public PartialCopiesTest,
                          public ::testing::WithParamInterface<PartialNameCase> {
protected:
    std::string dest_path_ = dest_ + "\\a.dll";
    std::vector<std::unique_ptr<testfs::HeldOpen>> held_;

    void Occupy(size_t index, Occupant occupant) {
        std::string path = dest_path_ + Suffix(index);
        switch (occupant) {
            case Occupant::Free:
                break;
            case Occupant::Folder:
                ASSERT_TRUE(testfs::WriteFile(path + "\\inside.txt", "kept"));
                break;
            case Occupant::EmptyFolder:
                ASSERT_TRUE(testfs::MakeDirs(path));
                break;
            case Occupant::StalePartial:
                ASSERT_TRUE(testfs::WriteFile(path, "half a cop"));
                break;
            case Occupant::InUse:
                ASSERT_TRUE(testfs::WriteFile(path, "someone else's"));
                held_.emplace_back(new testfs::HeldOpen(path));
                ASSERT_TRUE(held_.back()->ok());
                break;
        }
    }
};

TEST_P(PartialNameChoice, TakesTheFirstFreeNameAndClearsStaleOnes) {
    const PartialNameCase& c = GetParam();
    for (size_t i = 0; i < c.occupants.size(); ++i) {
        Occupy(i, c.occupants[i]);
    }
    char partialPath[kPartialPathCapacity];
    unique_file partial;
    PartialCopy result =
        OpenPartialCopy(dest_path_.c_str(), partialPath, sizeof(partialPath), partial);
    if (c.chosen == nullptr) {
        EXPECT_EQ(PartialCopy::NoNameFree, result);
        EXPECT_FALSE(partial);
    } else {
        ASSERT_EQ(PartialCopy::Opened, result);
        ASSERT_TRUE(partial);
        EXPECT_EQ(dest_path_ + c.chosen, partialPath);
        partial.reset();
        EXPECT_EQ("", ReadAll(partialPath)) << "a new, empty file";
    }
    // What was not ours to take stays as it was; stale partials are gone.
    for (size_t i = 0; i < c.occupants.size(); ++i) {
        std::string path = dest_path_ + Suffix(i);
        SCOPED_TRACE(path);
        if (c.chosen != nullptr && Suffix(i) == c.chosen) {
            continue;
        }
        switch (c.occupants[i]) {
            case Occupant::Free:
            case Occupant::StalePartial:
                EXPECT_FALSE(testfs::Exists(path));
                break;
            case Occupant::Folder:
                EXPECT_EQ("kept", ReadAll(path + "\\inside.txt"));
                break;
            case Occupant::EmptyFolder: {
                DWORD attributes = GetFileAttributesA(path.c_str());
                EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES &&
                            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                    << "the empty folder went";
                break;
            }
            case Occupant::InUse:
                EXPECT_EQ("someone else's", ReadAll(path));
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PartialNameChoice, ::testing::ValuesIn(kPartialNameCases),
                         testcase::ByLabel());

// What interrupted copies left goes whatever the letter case of its name,
// as the file system finds names; a name that only begins like one of
// theirs is somebody else's file and stays.
TEST_F(PartialCopiesTest, RemovesStalePartialsInAnyLetterCaseAndNothingThatOnlyLooksLikeOne) {
    for (const char* name :
         {"a.dll", "A.DLL~", "a.Dll~3", "a.dll~9", "a.dll~10", "a.dll~x", "a.dll~1~", "b.dll~"}) {
        ASSERT_TRUE(testfs::WriteFile(dest_ + "\\" + name, name));
    }
    RemoveStalePartials((dest_ + "\\a.dll").c_str());
    EXPECT_EQ((std::vector<std::string>{"a.dll", "a.dll~10", "a.dll~1~", "a.dll~x", "b.dll~"}),
              testfs::Listing(dest_));
}

// Two copies under way at once, as two launchers make them: each gets a
// file of its own.
TEST_F(PartialCopiesTest, TwoCopiesAtOnceNeverShareAFile) {
    std::string destPath = dest_ + "\\a.dll";
    char first[kPartialPathCapacity];
    char second[kPartialPathCapacity];
    unique_file firstFile;
    unique_file secondFile;
    ASSERT_EQ(PartialCopy::Opened,
              OpenPartialCopy(destPath.c_str(), first, sizeof(first), firstFile));
    ASSERT_EQ(PartialCopy::Opened,
              OpenPartialCopy(destPath.c_str(), second, sizeof(second), secondFile));
    EXPECT_STRNE(first, second);
    EXPECT_TRUE(testfs::Exists(first)) << "the second removed the first's file as stale";

    // Nobody else may remove the first's file or write into it while the
    // copy is under way, not even with every kind of sharing offered...
    EXPECT_FALSE(DeleteFileA(first)) << "removed from under the copy";
    unique_hfile writer(CreateFileA(first, GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(writer) << "opened for writing by another while the copy is under way";
    writer.reset();
    // ...so the copy, once finished, is whole and still there.
    ASSERT_EQ(9u, fwrite("new-bytes", 1, 9, firstFile.get()));
    ASSERT_EQ(0, fclose(firstFile.release()));
    EXPECT_EQ("new-bytes", ReadAll(first));
}

TEST_F(PartialCopiesTest, NoNameInAFolderThatIsNotThere) {
    std::string destPath = dir_ / "no\\such\\a.dll";
    char partialPath[kPartialPathCapacity];
    unique_file partial;
    EXPECT_EQ(PartialCopy::NoNameFree,
              OpenPartialCopy(destPath.c_str(), partialPath, sizeof(partialPath), partial));
    EXPECT_FALSE(testfs::Exists(dir_ / "no"));
}

}  // namespace
