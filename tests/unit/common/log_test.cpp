// The diagnostic log in the user's local application data: what a line
// looks like, how the file stays bounded, and that a log that cannot be
// written is only a lost line.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "common/log.h"
#include "tests/support/case_names.h"
#include "tests/support/files.h"
#include "tests/support/launcher_log.h"

namespace {

using testcase::operator<<;

const std::string kMark = "\xEF\xBB\xBF";

std::string Utf8(const std::wstring& text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], length,
                        nullptr, nullptr);
    return out;
}

uint64_t SizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        return 0;
    }
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// A log of `size` bytes, as earlier starts would have left it.
std::string EarlierLog(size_t size) {
    std::string bytes = kMark;
    while (bytes.size() < size) {
        bytes += "2024-01-01 00:00:00.000 [1] an earlier start\r\n";
    }
    bytes.resize(size);
    return bytes;
}

class Log : public ::testing::Test {
protected:
    std::vector<std::string> Texts() { return testlog::TextsOf(GetCurrentProcessId()); }

    testlog::CleanLog clean_;
};

TEST_F(Log, WritesStampedLinesIntoTheUsersLocalApplicationData) {
    ASSERT_FALSE(testlog::Folder().empty());
    ASSERT_FALSE(testfs::Exists(testlog::Folder())) << "the fixture starts without a log";

    LogLine("first %d", 1);
    LogLine("second");

    std::string bytes;
    ASSERT_TRUE(testlog::Read(testlog::File(), bytes)) << "no log at " << testlog::File();
    EXPECT_EQ(0u, bytes.find(kMark)) << "a new log starts with the UTF-8 mark";
    EXPECT_EQ(std::string::npos, bytes.find(kMark, 1)) << "and has it only once";
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ("\r\n", bytes.substr(bytes.size() - 2));

    std::vector<std::string> lines = testlog::Lines();
    ASSERT_EQ(2u, lines.size()) << bytes;
    for (const std::string& line : lines) {
        // "2024-05-31 23:59:59.999 [pid] "
        ASSERT_GT(line.size(), 24u) << line;
        EXPECT_EQ('-', line[4]) << line;
        EXPECT_EQ(' ', line[10]) << line;
        EXPECT_EQ('.', line[19]) << line;
        EXPECT_EQ(GetCurrentProcessId(), testlog::ProcessOf(line)) << line;
    }
    EXPECT_EQ((std::vector<std::string>{"first 1", "second"}), Texts());
}

struct ErrorCase {
    const char* label;
    DWORD error;
};

class LogErrors : public Log, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(LogErrors, NameTheErrorWithTheSystemsOwnText) {
    const DWORD error = GetParam().error;
    wchar_t expected[512];
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
        nullptr, error, GetSystemDefaultUILanguage(), expected, 512, nullptr);
    ASSERT_GT(length, 0u) << "the system has no text for error " << error;
    std::wstring text(expected, length);
    while (!text.empty() && text.back() == L' ') {
        text.pop_back();
    }

    LogError(error, "opening %s", "C:\\ZWCAD\\WMSOndrel7.dll");

    EXPECT_EQ(std::vector<std::string>{"opening C:\\ZWCAD\\WMSOndrel7.dll: " + Utf8(text) +
                                       " (error " + std::to_string(error) + ")"},
              Texts());
}

INSTANTIATE_TEST_SUITE_P(Errors, LogErrors,
                         ::testing::Values(ErrorCase{"Sharing", ERROR_SHARING_VIOLATION},
                                           ErrorCase{"AccessDenied", ERROR_ACCESS_DENIED},
                                           ErrorCase{"FileNotFound", ERROR_FILE_NOT_FOUND},
                                           ErrorCase{"Cancelled", ERROR_CANCELLED}),
                         testcase::ByLabel());

TEST_F(Log, LeavesTheCallersLastErrorAsItWas) {
    SetLastError(ERROR_SHARING_VIOLATION);
    LogLine("first line: the file is created");
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    SetLastError(ERROR_ACCESS_DENIED);
    LogError(ERROR_FILE_NOT_FOUND, "a failure");
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
}

TEST_F(Log, AnErrorTheSystemCannotDescribeStillGivesItsNumber) {
    LogError(0x2BADBEEF, "step");
    EXPECT_EQ(std::vector<std::string>{"step: no description from the system (error " +
                                       std::to_string(0x2BADBEEFul) + ")"},
              Texts());
}

TEST_F(Log, TextsAreWrittenAsUtf8) {
    // A folder the ANSI code page may not hold, and an ANSI text.
    LogWideText("folder: ", L"C:\\Ondrel \u0141\u00f3d\u017a\\bin");
    std::string ansi = "versi";
    ansi += static_cast<char>(0xF3);  // "ó" in code page 1252
    ansi += "n";
    LogLine("%s", ansi.c_str());

    std::vector<std::string> texts = Texts();
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ("folder: C:\\Ondrel \xC5\x81\xC3\xB3\x64\xC5\xBA\\bin", texts[0]);
    if (GetACP() == 1252) {
        EXPECT_EQ("versi\xC3\xB3n", texts[1]);
    }
}

TEST_F(Log, ControlCharactersCannotStartALineOfTheirOwn) {
    // A profile key may be named with anything but a backslash.
    LogLine("profile \"%s\"", "Default\r\n2024-01-01 00:00:00.000 [1] decision: forged\tline");
    EXPECT_EQ(
        std::vector<std::string>{
            "profile \"Default??2024-01-01 00:00:00.000 [1] decision: forged?line\""},
        Texts());
}

TEST_F(Log, ALineTooLongIsCutAndSaysSo) {
    std::string name(5000, 'n');
    LogLine("profile \"%s\"", name.c_str());
    LogLine("next");

    std::vector<std::string> texts = Texts();
    ASSERT_EQ(2u, texts.size());
    const std::string mark = kLogCutMark;
    EXPECT_EQ(0u, texts[0].find("profile \"nnnn"));
    ASSERT_GT(texts[0].size(), mark.size());
    EXPECT_EQ(mark, texts[0].substr(texts[0].size() - mark.size()));
    EXPECT_LE(texts[0].size(), kLogLineCapacity + mark.size());
    EXPECT_EQ("next", texts[1]);
}

TEST_F(Log, AFullLogIsKeptAsTheOneBeforeAndANewOneStarts) {
    const std::string full = EarlierLog(kLogLimit - 10);
    ASSERT_TRUE(testfs::WriteFile(testlog::File(), full));
    ASSERT_TRUE(testfs::WriteFile(testlog::KeptFile(), "the log before the last one\r\n"));

    LogLine("the line that does not fit");

    std::string kept;
    ASSERT_TRUE(testlog::Read(testlog::KeptFile(), kept));
    EXPECT_TRUE(kept == full) << "lanzador.log.1 holds " << kept.size() << " bytes";
    std::string bytes;
    ASSERT_TRUE(testlog::Read(testlog::File(), bytes));
    EXPECT_EQ(0u, bytes.find(kMark));
    EXPECT_EQ(std::vector<std::string>{"the line that does not fit"}, Texts());
}

TEST_F(Log, NeverGrowsPastItsLimitAndLosesNoLineAtTheTurn) {
    // Lines of about 1000 bytes: enough for the log to turn three times.
    const int lines = static_cast<int>(3 * kLogLimit / 1000);
    std::string padding(950, 'p');
    for (int i = 0; i < lines; ++i) {
        LogLine("line %06d %s", i, padding.c_str());
        ASSERT_LE(SizeOf(testlog::File()), kLogLimit) << "after line " << i;
        ASSERT_LE(SizeOf(testlog::KeptFile()), kLogLimit) << "after line " << i;
    }
    std::vector<std::string> kept = testlog::TextsOf(GetCurrentProcessId(), testlog::KeptFile());
    std::vector<std::string> last = Texts();
    ASSERT_FALSE(kept.empty());
    ASSERT_FALSE(last.empty());
    // The two files hold consecutive lines, up to the last one written.
    auto number = [](const std::string& text) {
        return std::stoi(text.substr(5, 6));
    };
    EXPECT_EQ(lines - 1, number(last.back()));
    EXPECT_EQ(number(kept.back()) + 1, number(last.front()));
    EXPECT_EQ(static_cast<size_t>(number(last.back()) - number(kept.front()) + 1),
              kept.size() + last.size());
    // Each file holds about as much as it may: the turn is not early.
    EXPECT_GT(SizeOf(testlog::KeptFile()), kLogLimit - 1100);
}

// Things in the log's way: those a launcher's start meets too, and a full
// log whose kept name is taken. Each leaves the log unwritten and changes
// nothing; the call still returns normally.
struct ObstacleCase {
    const char* label;
    bool fullAndCannotTurn;
    testlog::Obstacle obstacle;  // when not full
};

class LogObstacles : public Log, public ::testing::WithParamInterface<ObstacleCase> {
protected:
    // The paths that must look the same after the line as before it.
    std::vector<std::string> Watched() {
        return {testlog::Folder(), testlog::File(), testlog::KeptFile()};
    }
    std::string State(const std::string& path) {
        DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return "missing";
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            return "folder";
        }
        std::string bytes;
        return testfs::ReadFile(path, bytes) ? "file of " + std::to_string(bytes.size())
                                             : "unreadable file";
    }
};

TEST_P(LogObstacles, CostTheLineAndNothingElse) {
    std::unique_ptr<testfs::HeldOpen> held;
    if (GetParam().fullAndCannotTurn) {
        ASSERT_TRUE(testfs::WriteFile(testlog::File(), EarlierLog(kLogLimit)));
        ASSERT_TRUE(testfs::WriteFile(testlog::KeptFile() + "\\in the way", "x"));
    } else {
        ASSERT_TRUE(testlog::PutInTheWay(GetParam().obstacle, EarlierLog(100), held));
    }
    std::vector<std::string> before;
    for (const std::string& path : Watched()) {
        before.push_back(State(path));
    }

    LogLine("a line with nowhere to go");
    LogError(ERROR_ACCESS_DENIED, "nor this one");

    held.reset();
    for (size_t i = 0; i < Watched().size(); ++i) {
        EXPECT_EQ(before[i], State(Watched()[i])) << Watched()[i];
    }
    for (const std::string& line : testlog::Lines()) {
        EXPECT_NE(GetCurrentProcessId(), testlog::ProcessOf(line)) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, LogObstacles,
    ::testing::Values(
        ObstacleCase{"AFileWhereItsFolderGoes", false, testlog::Obstacle::FileForFolder},
        ObstacleCase{"AFolderWhereTheFileGoes", false, testlog::Obstacle::FolderForFile},
        ObstacleCase{"HeldOpenByAProgramThatSharesOnlyReading", false,
                     testlog::Obstacle::HeldByAnotherProgram},
        ObstacleCase{"FullWhileTheKeptNameIsTaken", true, testlog::Obstacle::FileForFolder}),
    testcase::ByLabel());

TEST_F(Log, AFullLogThatCannotTurnDropsTheScopesLaterLinesAndTurnsInTheNext) {
    ASSERT_TRUE(testfs::WriteFile(testlog::File(), EarlierLog(kLogLimit)));
    ASSERT_TRUE(testfs::WriteFile(testlog::KeptFile() + "\\in the way", "x"));
    {
        LogScope scope;
        LogLine("finds the log full and cannot turn it");
        // The way is clear again, but this scope has given up on the log
        // instead of trying again with every line.
        ASSERT_TRUE(testfs::RemoveTree(testlog::KeptFile()));
        LogLine("dropped as well");
        EXPECT_FALSE(testfs::Exists(testlog::KeptFile()));
    }

    LogLine("the next start's line");

    EXPECT_TRUE(testfs::Exists(testlog::KeptFile()));
    EXPECT_EQ(std::vector<std::string>{"the next start's line"}, Texts());
}

TEST_F(Log, FollowsTheLogThatAnotherLauncherTurnedOver) {
    LogLine("before the turn");
    // Meanwhile another launcher found the log full and moved it aside.
    ASSERT_TRUE(MoveFileExA(testlog::File().c_str(), testlog::KeptFile().c_str(),
                            MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(
        testfs::WriteFile(testlog::File(), kMark + "2024-01-01 00:00:00.000 [1] other\r\n"));

    LogLine("after the turn");

    EXPECT_EQ(std::vector<std::string>{"before the turn"},
              testlog::TextsOf(GetCurrentProcessId(), testlog::KeptFile()));
    EXPECT_EQ(std::vector<std::string>{"after the turn"}, Texts());
}

TEST_F(Log, AScopeLetsGoOfTheFileWhenItEnds) {
    {
        LogScope scope;
        LogLine("inside the scope");
    }
    // Nothing of this process holds it now: it goes at once.
    ASSERT_TRUE(DeleteFileA(testlog::File().c_str()));
    EXPECT_FALSE(testfs::Exists(testlog::File()));

    LogLine("a later line");
    EXPECT_EQ(std::vector<std::string>{"a later line"}, Texts());
}

TEST_F(Log, WritesAgainOnceItsFolderCanBeMade) {
    ASSERT_TRUE(testfs::WriteFile(testlog::Folder(), "not a folder"));
    LogLine("lost");
    ASSERT_TRUE(testfs::RemoveTree(testlog::Folder()));

    LogLine("written");

    EXPECT_EQ(std::vector<std::string>{"written"}, Texts());
}

}  // namespace
