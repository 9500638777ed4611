#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "common/scoped.h"
#include "prepare/file_sync.h"
#include "prepare/partial_copies.h"
#include "prepare/step_failures.h"
#include "prepare_fixtures.h"
#include "tests/support/case_names.h"
#include "tests/support/files.h"
#include "tests/support/names/prepare.h"
#include "tests/support/platform.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

namespace {

using testcase::operator<<;

using namespace preptest;

constexpr int64_t kSourceTime = 1600000000;  // September 2020

// Bytes that a text-mode or terminator-minded copy would mangle.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    const char awkward[] = {'\r', '\n', '\x1a', '\0', '\n', '\r'};
    for (size_t i = 0; i + sizeof(awkward) <= size; i += 4099) {
        std::copy(awkward, awkward + sizeof(awkward), bytes.begin() + i);
    }
    return bytes;
}

class SyncFileTest : public ::testing::Test {
protected:
    testfs::TempDir dir_;
    std::string src_ = dir_ / "dotnet";
    std::string dest_ = dir_ / "cad";

    void SetUp() override {
        ASSERT_TRUE(testfs::MakeDirs(src_));
        ASSERT_TRUE(testfs::MakeDirs(dest_));
    }
    void PutSource(const std::string& name, const std::string& bytes, int64_t time = kSourceTime) {
        ASSERT_TRUE(testfs::WriteFile(src_ + "\\" + name, bytes));
        ASSERT_TRUE(testfs::SetModificationTime(src_ + "\\" + name, time));
    }
    void PutDest(const std::string& name, const std::string& bytes, int64_t time) {
        ASSERT_TRUE(testfs::WriteFile(dest_ + "\\" + name, bytes));
        ASSERT_TRUE(testfs::SetModificationTime(dest_ + "\\" + name, time));
    }
};

// ---------------------------------------------------------------------------
// When a copy is made.

struct FreshnessCase {
    const char* label;
    const char* dest;  // bytes of the destination, or null: none
    const char* src;   // bytes of the source, or null: none
    int destAge;       // destination's time minus the source's, in seconds
    bool replaceStale;
    const char* after;  // the destination afterwards, or null: none
    Freshness freshness = Freshness::AtLeastAsNew;
};

const FreshnessCase kFreshnessCases[] = {
    {"MissingIsCopied", nullptr, "new-bytes", 0, false, "new-bytes"},
    {"MissingIsCopiedReplacingStale", nullptr, "new-bytes", 0, true, "new-bytes"},
    {"SameSizeNewerIsKept", "old-bytes", "new-bytes", 10, true, "old-bytes"},
    {"SameSizeSameSecondIsKept", "old-bytes", "new-bytes", 0, true, "old-bytes"},
    {"SameSizeOneSecondOlderIsReplaced", "old-bytes", "new-bytes", -1, true, "new-bytes"},
    {"SameSizeOneSecondOlderIsKeptWithoutReplace", "old-bytes", "new-bytes", -1, false,
     "old-bytes"},
    {"OtherSizeNewerIsReplaced", "older-bytes", "new-bytes", 10, true, "new-bytes"},
    {"OtherSizeNewerIsKeptWithoutReplace", "older-bytes", "new-bytes", 10, false, "older-bytes"},
    {"BothMissingDoNothing", nullptr, nullptr, 0, true, nullptr},
    {"MissingSourceKeepsTheDestination", "old-bytes", nullptr, -100, true, "old-bytes"},
    {"EmptySourceEmptiesTheDestination", "old-bytes", "", -100, true, ""},
    // The deployment tool's rule: an update's file of the old size, dated
    // before the copy the last version made, still replaces it.
    {"OtherBytesNewerIsReplacedBySameBytes", "old-bytes", "new-bytes", 10, true, "new-bytes",
     Freshness::SameBytes},
    {"OtherBytesSameSecondIsReplacedBySameBytes", "old-bytes", "new-bytes", 0, true, "new-bytes",
     Freshness::SameBytes},
    {"OtherBytesKeptBySameBytesWithoutReplace", "old-bytes", "new-bytes", 10, false, "old-bytes",
     Freshness::SameBytes},
    {"SameBytesOlderIsKeptBySameBytes", "new-bytes", "new-bytes", -100, true, "new-bytes",
     Freshness::SameBytes},
    {"OtherSizeIsReplacedBySameBytes", "older-bytes", "new-bytes", 10, true, "new-bytes",
     Freshness::SameBytes},
    {"MissingIsCopiedBySameBytes", nullptr, "new-bytes", 0, true, "new-bytes",
     Freshness::SameBytes},
};

class SyncFileFreshness : public SyncFileTest,
                          public ::testing::WithParamInterface<FreshnessCase> {};

TEST_P(SyncFileFreshness, CopiesOnlyWhenNeeded) {
    const FreshnessCase& c = GetParam();
    const std::string name = "puntosOndrel7.dll";
    if (c.src != nullptr) {
        PutSource(name, c.src);
    }
    if (c.dest != nullptr) {
        PutDest(name, c.dest, kSourceTime + c.destAge);
    }
    // The check's decision, asked first, foretells what the copy then does.
    const bool copies = c.after != nullptr && (c.dest == nullptr || std::string(c.after) != c.dest);
    EXPECT_EQ(copies, FileCopyNeed(dest_.c_str(), src_.c_str(), name.c_str(), c.replaceStale,
                                   c.freshness) == CopyNeed::Copy);
    EXPECT_TRUE(
        SyncFile(dest_.c_str(), src_.c_str(), name.c_str(), c.replaceStale, nullptr, c.freshness));
    if (c.after == nullptr) {
        EXPECT_TRUE(testfs::Listing(dest_).empty());
        return;
    }
    EXPECT_EQ(c.after, ReadAll(dest_ + "\\" + name));
    EXPECT_EQ(std::vector<std::string>{name}, testfs::Listing(dest_)) << "nothing left beside it";
    if (c.dest == nullptr || std::string(c.after) != c.dest) {
        EXPECT_GE(testfs::ModificationTime(dest_ + "\\" + name), kSourceTime)
            << "a fresh copy is up to date for the next call";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncFileFreshness, ::testing::ValuesIn(kFreshnessCases),
                         testcase::ByLabel());

// A copy made once is found up to date by the next call and left alone.
TEST_F(SyncFileTest, ACopyIsNotRepeated) {
    PutSource("a.dll", "new-bytes");
    ASSERT_TRUE(SyncFile(dest_.c_str(), src_.c_str(), "a.dll", true));
    ASSERT_TRUE(testfs::SetModificationTime(dest_ + "\\a.dll", kSourceTime + 5));
    ASSERT_TRUE(testfs::WriteFile(src_ + "\\a.dll", "NEW-BYTES"));  // same size, same time
    ASSERT_TRUE(testfs::SetModificationTime(src_ + "\\a.dll", kSourceTime));
    EXPECT_TRUE(SyncFile(dest_.c_str(), src_.c_str(), "a.dll", true));
    EXPECT_EQ("new-bytes", ReadAll(dest_ + "\\a.dll"));
}

TEST_F(SyncFileTest, FoldersWithOrWithoutTrailingBackslashNameTheSameFiles) {
    PutSource("a.dll", "new-bytes");
    for (const char* destSuffix : {"", "\\"}) {
        for (const char* srcSuffix : {"", "\\"}) {
            SCOPED_TRACE(std::string("dest '") + destSuffix + "' src '" + srcSuffix + "'");
            ASSERT_TRUE(testfs::RemoveTree(dest_ + "\\a.dll"));
            EXPECT_TRUE(
                SyncFile((dest_ + destSuffix).c_str(), (src_ + srcSuffix).c_str(), "a.dll", true));
            EXPECT_EQ("new-bytes", ReadAll(dest_ + "\\a.dll"));
            EXPECT_EQ(std::vector<std::string>{"a.dll"}, testfs::Listing(dest_));
        }
    }
}

// Sizes around the copy's block size arrive byte for byte.
TEST_F(SyncFileTest, CopiesEveryByteWhateverTheSize) {
    for (size_t size : {size_t(1), size_t(4095), size_t(65535), size_t(65536), size_t(65537),
                        size_t(3 * 65536 + 13), size_t(1 << 20) + 7}) {
        SCOPED_TRACE(size);
        std::string bytes = Pattern(size);
        PutSource("a.dll", bytes);
        PutDest("a.dll", "x", kSourceTime - 1);
        ASSERT_TRUE(SyncFile(dest_.c_str(), src_.c_str(), "a.dll", true));
        std::string copied;
        ASSERT_TRUE(testfs::ReadFile(dest_ + "\\a.dll", copied));
        EXPECT_EQ(bytes.size(), copied.size());
        EXPECT_TRUE(bytes == copied);
    }
}

// ---------------------------------------------------------------------------
// A copy that cannot be made whole reports false and keeps what was there.

class OpenWithoutDeleteSharing {
public:
    explicit OpenWithoutDeleteSharing(const std::string& path)
        : file_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    bool ok() const { return static_cast<bool>(file_); }

private:
    unique_hfile file_;
};

TEST_F(SyncFileTest, ADestinationInUseKeepsItsBytes) {
    PutSource("a.dll", "new-bytes, longer");
    PutDest("a.dll", "old-bytes", kSourceTime - 100);
    testfs::HeldOpen held(dest_ + "\\a.dll");
    ASSERT_TRUE(held.ok());
    EXPECT_FALSE(SyncFile(dest_.c_str(), src_.c_str(), "a.dll", true));
    EXPECT_EQ("old-bytes", ReadAll(dest_ + "\\a.dll"));
    EXPECT_EQ(std::vector<std::string>{"a.dll"}, testfs::Listing(dest_));
}

// Writable, yet it cannot be replaced while that handle is open: the whole
// copy is made and then thrown away.
TEST_F(SyncFileTest, ADestinationThatCannotBeReplacedKeepsItsBytes) {
    PutSource("a.dll", Pattern(200000));
    PutDest("a.dll", "old-bytes", kSourceTime - 100);
    OpenWithoutDeleteSharing held(dest_ + "\\a.dll");
    ASSERT_TRUE(held.ok());
    EXPECT_FALSE(SyncFile(dest_.c_str(), src_.c_str(), "a.dll", true));
    EXPECT_EQ("old-bytes", ReadAll(dest_ + "\\a.dll"));
    EXPECT_EQ(std::vector<std::string>{"a.dll"}, testfs::Listing(dest_));
}

TEST_F(SyncFileTest, AFolderInTheDestinationsPlaceStays) {
    PutSource("a.dll", "new-bytes");
    ASSERT_TRUE(testfs::WriteFile(dest_ + "\\a.dll\\inside.txt", "kept"));
    EXPECT_FALSE(SyncFile(dest_.c_str(), src_.c_str(), "a.dll", true));
    EXPECT_EQ("kept", ReadAll(dest_ + "\\a.dll\\inside.txt"));
    EXPECT_EQ(std::vector<std::string>{"a.dll"}, testfs::Listing(dest_));
}

TEST_F(SyncFileTest, ASourceThatCannotBeOpenedChangesNothing) {
    ASSERT_TRUE(testfs::MakeDirs(src_ + "\\a.dll"));  // exists, but is no file
    EXPECT_FALSE(SyncFile(dest_.c_str(), src_.c_str(), "a.dll", true));
    EXPECT_TRUE(testfs::Listing(dest_).empty());
}

TEST_F(SyncFileTest, AMissingDestinationFolderFails) {
    PutSource("a.dll", "new-bytes");
    std::string missing = dir_ / "no\\such\\folder";
    EXPECT_FALSE(SyncFile(missing.c_str(), src_.c_str(), "a.dll", true));
    EXPECT_FALSE(testfs::Exists(missing));
}

// A source whose reads fail from the first byte: the Unix view of this
// process's own memory, whose first page is never mapped. Run in a process
// of its own, so a copy that never ends shows as a time-out.
TEST_F(SyncFileTest, AReadErrorFailsInTimeAndKeepsTheOldDestination) {
    if (!testplatform::RunningOnWine()) {
        GTEST_SKIP() << "needs Wine's view of the Unix /proc: Z:\\proc\\self\\mem";
    }
    const std::string unreadable = "Z:\\proc\\self";
    for (bool hadDestination : {true, false}) {
        SCOPED_TRACE(hadDestination ? "over an old destination" : "into an empty folder");
        ASSERT_TRUE(testfs::RemoveTree(dest_ + "\\mem"));
        if (hadDestination) {
            PutDest("mem", "old-bytes", kSourceTime);
        }
        std::string command =
            Quote(ProbeExe()) + " sync " + Quote(dest_) + " " + Quote(unreadable) + " mem 1";
        EXPECT_EQ(kProbeFalse, testproc::Run(command, 30000));
        if (hadDestination) {
            EXPECT_EQ("old-bytes", ReadAll(dest_ + "\\mem"));
            EXPECT_EQ(std::vector<std::string>{"mem"}, testfs::Listing(dest_));
        } else {
            EXPECT_TRUE(testfs::Listing(dest_).empty());
        }
    }
}

// Paths are built in 256-byte buffers. A destination path of 255 characters
// still works; one of 256 fails before anything is created, and so does a
// source path of 256 characters, even when that file exists.
TEST_F(SyncFileTest, PathsThatDoNotFitTheirBuffersFailCleanly) {
    const std::string name = "a.dll";
    auto folderFor = [&](const std::string& base, size_t pathLength) {
        return base + "\\" + std::string(pathLength - base.size() - 2 - name.size(), 'd');
    };
    PutSource(name, "new-bytes");
    for (size_t length : {255u, 256u}) {
        SCOPED_TRACE(length);
        std::string folder = folderFor(dest_, length);
        ASSERT_TRUE(testfs::MakeDirs(folder));
        ASSERT_EQ(length, (folder + "\\" + name).size());
        EXPECT_EQ(length == 255u, SyncFile(folder.c_str(), src_.c_str(), name.c_str(), true));
        EXPECT_EQ(length == 255u ? std::vector<std::string>{name} : std::vector<std::string>{},
                  testfs::Listing(folder));
    }
    std::string longSource = folderFor(src_, 256);
    ASSERT_TRUE(testfs::WriteFile(longSource + "\\" + name, "far-bytes"));
    EXPECT_FALSE(SyncFile(dest_.c_str(), longSource.c_str(), name.c_str(), true));
    EXPECT_FALSE(testfs::Exists(dest_ + "\\" + name));
}

// ---------------------------------------------------------------------------
// Past the names a copy in progress takes (partial_copies_test.cpp shows
// how one is chosen).

// The whole copy, with the usual name taken by a folder or a stale partial:
// the file arrives whole under its own name and the partial is gone.
TEST_F(SyncFileTest, CopiesPastATakenOrStaleTemporaryName) {
    PutSource("a.dll", Pattern(300000));
    PutSource("b.dll", Pattern(1000));
    ASSERT_TRUE(testfs::WriteFile(dest_ + "\\a.dll~\\inside.txt", "kept"));
    ASSERT_TRUE(testfs::WriteFile(dest_ + "\\b.dll~", "left by a copy that was cut off"));
    EXPECT_TRUE(SyncFile(dest_.c_str(), src_.c_str(), "a.dll", true));
    EXPECT_TRUE(SyncFile(dest_.c_str(), src_.c_str(), "b.dll", true));
    EXPECT_TRUE(Pattern(300000) == ReadAll(dest_ + "\\a.dll"));
    EXPECT_TRUE(Pattern(1000) == ReadAll(dest_ + "\\b.dll"));
    EXPECT_EQ((std::vector<std::string>{"a.dll", "a.dll~", "b.dll"}), testfs::Listing(dest_));
    EXPECT_EQ("kept", ReadAll(dest_ + "\\a.dll~\\inside.txt"));
}

// ---------------------------------------------------------------------------
// A folder whose files this user may rewrite but in which he may add none.

// Made with the file system's own immutable flag on the Unix side, since
// permissions never stop the root user the tests run as: no file can be
// added to the folder or removed from it, yet its files can be rewritten.
// Wine starts the Unix tool but cannot wait for it, so the flag is watched
// for by adding a probe file and taking it away again. The flag may land
// between the two; the probe then stays until the flag is cleared, so the
// flag is cleared, the probe taken away and the flag set anew.
class NoNewFilesIn {
public:
    explicit NoNewFilesIn(const std::string& folder)
        : folder_(folder), probe_(folder + "\\flag probe") {
        ok_ = SetFlag();
    }
    ~NoNewFilesIn() { (void)ClearFlag(); }
    bool ok() const { return ok_; }

private:
    // What one try to add the probe and take it away found.
    enum class Try { Added, Refused, Stuck };

    bool SetFlag() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!Chattr("+i")) {
                return false;
            }
            Try found = Try::Added;
            if (!testwait::WaitUntil([&] { return (found = TryAdding()) != Try::Added; }, 10000,
                                     20)) {
                return false;  // the flag never came
            }
            if (found == Try::Refused) {
                return true;
            }
            if (!ClearFlag()) {
                return false;
            }
        }
        return false;
    }
    // Clear once a probe left in the folder can be taken away and a new one
    // added and taken away again.
    bool ClearFlag() {
        if (!Chattr("-i")) {
            return false;
        }
        return testwait::WaitUntil([&] { return RemoveProbe() && TryAdding() == Try::Added; },
                                   10000, 20);
    }
    Try TryAdding() {
        HANDLE file = CreateFileA(probe_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            bool left = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
            return left ? Try::Stuck : Try::Refused;
        }
        CloseHandle(file);
        return DeleteFileA(probe_.c_str()) ? Try::Added : Try::Stuck;
    }
    bool RemoveProbe() {
        return DeleteFileA(probe_.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    // Through the tests' one Unix helper, which never closes the thread
    // handle that Wine does not give for a Unix program.
    bool Chattr(const char* flag) { return testfs::UnixChattr(folder_, flag); }

    std::string folder_;
    std::string probe_;
    bool ok_ = false;
};

TEST_F(SyncFileTest, WhereNoFileMayBeAddedAStaleFileIsRewrittenInPlace) {
    if (!testplatform::RunningOnWine()) {
        GTEST_SKIP() << "sets the folder's immutable flag with the Unix chattr, through Wine";
    }
    PutSource("a.dll", Pattern(200000));
    PutSource("b.dll", "new-bytes");
    PutDest("a.dll", "old-bytes", kSourceTime - 100);
    NoNewFilesIn locked(dest_);
    ASSERT_TRUE(locked.ok()) << "could not set the folder's immutable flag";

    char partialPath[kPartialPathCapacity];
    unique_file partial;
    EXPECT_EQ(
        PartialCopy::FolderRefusesNewFiles,
        OpenPartialCopy((dest_ + "\\a.dll").c_str(), partialPath, sizeof(partialPath), partial));

    EXPECT_TRUE(SyncFile(dest_.c_str(), src_.c_str(), "a.dll", true));
    EXPECT_TRUE(Pattern(200000) == ReadAll(dest_ + "\\a.dll"));
    // A file that is not there cannot be added either.
    EXPECT_FALSE(SyncFile(dest_.c_str(), src_.c_str(), "b.dll", true));
    EXPECT_EQ(std::vector<std::string>{"a.dll"}, testfs::Listing(dest_));
}

// Rewritten in place, a copy of a source dated ahead takes the source's
// time as one made beside it does, and is then up to date.
TEST_F(SyncFileTest, ARewriteInPlaceOfASourceDatedAheadTakesItsTime) {
    const int64_t ahead = static_cast<int64_t>(time(nullptr)) + 2 * 24 * 60 * 60;
    PutSource("a.dll", "new-bytes", ahead);
    PutDest("a.dll", "old-bytes", kSourceTime);
    NoNewFilesIn locked(dest_);
    ASSERT_TRUE(locked.ok()) << "could not set the folder's immutable flag";
    EXPECT_TRUE(SyncFile(dest_.c_str(), src_.c_str(), "a.dll", true));
    EXPECT_EQ("new-bytes", ReadAll(dest_ + "\\a.dll"));
    EXPECT_EQ(ahead, testfs::ModificationTime(dest_ + "\\a.dll"));
}

// ---------------------------------------------------------------------------
// The suite's file as a copy takes it: held so that nobody writes it
// meanwhile (suite_trust_test.cpp shows the privileged copy's rule on it).

class CopySourceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testfs::MakeDirs(dir_ / "cad")); }
    bool Sync() {
        return SyncFile((dir_ / "cad").c_str(), (dir_ / "dotnet").c_str(), "a.dll", true);
    }

    testfs::TempDir dir_;
};

TEST_F(CopySourceTest, APlainSourceIsCopied) {
    ASSERT_TRUE(testfs::WriteFile(dir_ / "dotnet\\a.dll", "the suite's file"));
    StepFailures failures;
    EXPECT_TRUE(Sync());
    EXPECT_FALSE(failures.any());
    std::string copied;
    ASSERT_TRUE(testfs::ReadFile(dir_ / "cad\\a.dll", copied));
    EXPECT_EQ("the suite's file", copied);
}

// Whoever writes the source now keeps the copy from taking it: a copy never
// takes a file that changes under it.
TEST_F(CopySourceTest, ASourceOpenForWritingIsNotCopied) {
    ASSERT_TRUE(testfs::WriteFile(dir_ / "dotnet\\a.dll", "the suite's file"));
    unique_hfile writer(CreateFileA((dir_ / "dotnet\\a.dll").c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    StepFailures failures;
    EXPECT_FALSE(Sync());
    EXPECT_TRUE(failures.fileInUse());
    EXPECT_FALSE(testfs::Exists(dir_ / "cad\\a.dll"));
}

// ---------------------------------------------------------------------------
// The block copy itself, on streams that fail.

class CopyStreamDataTest : public ::testing::Test {
protected:
    testfs::TempDir dir_;

    unique_file Open(const std::string& path, const char* mode) {
        unique_file file;
        EXPECT_EQ(0, fopen_s(file.put(), path.c_str(), mode)) << path;
        return file;
    }
};

// A stream opened only for writing reads nothing and never reaches its end:
// the copy must still stop.
TEST_F(CopyStreamDataTest, FailsOnAStreamThatReadsNothingInsteadOfLoopingForEver) {
    unique_file output = Open(dir_ / "out.bin", "wb");
    ASSERT_TRUE(testfs::WriteFile(dir_ / "in.bin", "some bytes"));
    unique_file writeOnly = Open(dir_ / "in.bin", "ab");
    ASSERT_TRUE(writeOnly && output);
    EXPECT_FALSE(CopyStreamData(writeOnly.get(), output.get()));
}

// The Unix view of this process's own memory, whose first page is never
// mapped: every read fails.
TEST_F(CopyStreamDataTest, FailsOnAReadErrorInsteadOfLoopingForEver) {
    if (!testplatform::RunningOnWine()) {
        GTEST_SKIP() << "needs Wine's view of the Unix /proc: Z:\\proc\\self\\mem";
    }
    unique_file output = Open(dir_ / "out.bin", "wb");
    unique_file unreadable = Open("Z:\\proc\\self\\mem", "rb");
    ASSERT_TRUE(unreadable && output);
    EXPECT_FALSE(CopyStreamData(unreadable.get(), output.get()));
}

TEST_F(CopyStreamDataTest, FailsWhenTheDestinationRefusesWriting) {
    for (size_t size : {size_t(10), size_t(300000)}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(testfs::WriteFile(dir_ / "in.bin", Pattern(size)));
        unique_file input = Open(dir_ / "in.bin", "rb");
        unique_file readOnly = Open(dir_ / "in.bin", "rb");
        ASSERT_TRUE(input && readOnly);
        EXPECT_FALSE(CopyStreamData(input.get(), readOnly.get())) << "write error";
    }
}

// The Unix device on which every write finds no space left: a full disk.
TEST_F(CopyStreamDataTest, FailsWhenTheDiskIsFull) {
    if (!testplatform::RunningOnWine()) {
        GTEST_SKIP() << "needs Wine's view of the Unix device Z:\\dev\\full";
    }
    for (size_t size : {size_t(10), size_t(300000)}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(testfs::WriteFile(dir_ / "in.bin", Pattern(size)));
        unique_file input = Open(dir_ / "in.bin", "rb");
        unique_file full = Open("Z:\\dev\\full", "wb");
        ASSERT_TRUE(input && full);
        EXPECT_FALSE(CopyStreamData(input.get(), full.get()));
    }
}

// ---------------------------------------------------------------------------
// The runtime files and the host's configuration, taken from the folders
// beside the launcher's folder.

class RuntimeFilesTest : public ::testing::Test {
protected:
    testreg::ScopedDeployRecord record_;
    testfs::ScopedFolder dotnet_{SuiteFolder() + "\\dotnet"};
    testfs::ScopedFolder dotnet11_{SuiteFolder() + "\\dotnet1.1"};
    testfs::TempDir cad_;

    void PutAll(const testfs::ScopedFolder& folder, const std::string& tag) {
        for (const char* name : kRuntimeFiles) {
            ASSERT_TRUE(testfs::WriteFile(folder / name, tag + name));
        }
    }
    std::vector<std::string> Sorted(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(RuntimeFilesTest, CopiesTheSixFilesOfTheListAndNothingElse) {
    PutAll(dotnet_, "net:");
    ASSERT_TRUE(testfs::WriteFile(dotnet_ / "zwcad.exe.config", "host"));
    ASSERT_TRUE(testfs::WriteFile(dotnet_ / "otroOndrel7.dll", "other"));
    EXPECT_TRUE(SyncRuntimeFiles(cad_.path().c_str(), "..\\dotnet"));
    for (const char* name : kRuntimeFiles) {
        EXPECT_EQ(std::string("net:") + name, ReadAll(cad_ / name));
    }
    EXPECT_EQ(Sorted({std::begin(kRuntimeFiles), std::end(kRuntimeFiles)}),
              testfs::Listing(cad_.path()));
}

TEST_F(RuntimeFilesTest, TakesTheFilesFromTheFolderItIsGiven) {
    PutAll(dotnet_, "net:");
    PutAll(dotnet11_, "net11:");
    EXPECT_TRUE(SyncRuntimeFiles(cad_.path().c_str(), "..\\dotnet1.1"));
    EXPECT_EQ("net11:WMSOndrel7.dll", ReadAll(cad_ / "WMSOndrel7.dll"));
}

TEST_F(RuntimeFilesTest, ReplacesStaleCopies) {
    PutAll(dotnet_, "net:");
    ASSERT_TRUE(testfs::WriteFile(cad_ / "ejesOndrel7.dll", "an older build"));
    EXPECT_TRUE(SyncRuntimeFiles(cad_.path().c_str(), "..\\dotnet"));
    EXPECT_EQ("net:ejesOndrel7.dll", ReadAll(cad_ / "ejesOndrel7.dll"));
}

TEST_F(RuntimeFilesTest, FilesMissingFromTheAddOnAreNoFailure) {
    ASSERT_TRUE(testfs::WriteFile(dotnet_ / "WMSOndrel7.dll", "wms"));
    EXPECT_TRUE(SyncRuntimeFiles(cad_.path().c_str(), "..\\dotnet"));
    EXPECT_EQ(std::vector<std::string>{"WMSOndrel7.dll"}, testfs::Listing(cad_.path()));
}

TEST_F(RuntimeFilesTest, AFailingFileDoesNotStopTheOthers) {
    PutAll(dotnet_, "net:");
    ASSERT_TRUE(testfs::MakeDirs(cad_ / "puntosOndrel7.dll"));  // the third cannot be written
    EXPECT_FALSE(SyncRuntimeFiles(cad_.path().c_str(), "..\\dotnet"));
    for (const char* name : kRuntimeFiles) {
        if (std::string(name) != "puntosOndrel7.dll") {
            EXPECT_EQ(std::string("net:") + name, ReadAll(cad_ / name));
        }
    }
    EXPECT_EQ(Sorted({std::begin(kRuntimeFiles), std::end(kRuntimeFiles)}),
              testfs::Listing(cad_.path()));
}

// What interrupted copies left in the CAD folder goes for each file that is
// copied, whatever its letter case, while folders, files in use, the
// leftovers of a file that needs no copy and names that are not the
// runtime files' stay; each copy still finds a free name.
TEST_F(RuntimeFilesTest, ClearsWhatInterruptedCopiesLeftForTheFilesItCopies) {
    PutAll(dotnet_, "net:");
    ASSERT_TRUE(testfs::WriteFile(cad_ / "superficiesOndrel7.dll", "net:superficiesOndrel7.dll"));
    const std::vector<std::string> left = {"ejesOndrel7.dll~", "PUNTOSONDREL7.DLL~3",
                                           "superficiesOndrel7.dll~", "WMSOndrel7.dll~",
                                           "otroOndrel7.dll~"};
    for (const std::string& name : left) {
        ASSERT_TRUE(testfs::WriteFile(cad_ / name, "left by a copy that was cut off"));
    }
    ASSERT_TRUE(testfs::WriteFile(cad_ / "proyectoOndrel7.dll~\\inside.txt", "kept"));
    testfs::HeldOpen inUse(cad_ / "WMSOndrel7.dll~");
    ASSERT_TRUE(inUse.ok());

    EXPECT_TRUE(SyncRuntimeFiles(cad_.path().c_str(), "..\\dotnet"));
    for (const char* name : kRuntimeFiles) {
        EXPECT_EQ(std::string("net:") + name, ReadAll(cad_ / name));
    }
    std::vector<std::string> expected(std::begin(kRuntimeFiles), std::end(kRuntimeFiles));
    for (const char* kept : {"proyectoOndrel7.dll~", "superficiesOndrel7.dll~", "WMSOndrel7.dll~",
                             "otroOndrel7.dll~"}) {
        expected.push_back(kept);
    }
    EXPECT_EQ(Sorted(expected), testfs::Listing(cad_.path()));
    EXPECT_EQ("kept", ReadAll(cad_ / "proyectoOndrel7.dll~\\inside.txt"));
}

TEST_F(RuntimeFilesTest, HostConfigIsCopiedOnlyWhenTheCadHasNone) {
    ASSERT_TRUE(testfs::WriteFile(dotnet_ / "zwcad.exe.config", "ours, the newest"));
    ASSERT_TRUE(testfs::WriteFile(dotnet11_ / "zwcad.exe.config", "from the other folder"));
    EXPECT_TRUE(SyncHostConfig(cad_.path().c_str()));
    EXPECT_EQ("ours, the newest", ReadAll(cad_ / "zwcad.exe.config"));

    ASSERT_TRUE(testfs::WriteFile(cad_ / "zwcad.exe.config", "the host's"));
    ASSERT_TRUE(testfs::SetModificationTime(cad_ / "zwcad.exe.config", kSourceTime - 1000));
    EXPECT_TRUE(SyncHostConfig(cad_.path().c_str()));
    EXPECT_EQ("the host's", ReadAll(cad_ / "zwcad.exe.config"));
}

TEST_F(RuntimeFilesTest, HostConfigMissingOrUnwritable) {
    EXPECT_TRUE(SyncHostConfig(cad_.path().c_str())) << "the add-on has none";
    EXPECT_TRUE(testfs::Listing(cad_.path()).empty());
    ASSERT_TRUE(testfs::WriteFile(dotnet_ / "zwcad.exe.config", "ours"));
    std::string missing = cad_ / "missing";
    EXPECT_FALSE(SyncHostConfig(missing.c_str()));
}

}  // namespace
