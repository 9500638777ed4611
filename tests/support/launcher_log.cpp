/*
 * Locates, reads, blocks and clears the launcher's log for tests. Folder() is the root of the
 * other paths: File() adds the log's name to it, and KeptFile() a suffix to that. Reading runs
 * from a file's bytes through Lines() to SplitStamp(), which TextOf() and ProcessOf() share and
 * TextsOf() uses through them to pick out one process. CleanLog runs RemoveLog() on both sides of
 * a test, so an obstacle from PutInTheWay() must be set up after the CleanLog is made.
 */
#include "tests/support/launcher_log.h"

#include <windows.h>

#include <shlobj.h>
#include <cstdlib>

#include "common/log.h"
#include "tests/support/files.h"
#include "tests/support/suite_facts.h"

namespace testlog {

namespace {
const char kMark[] = "\xEF\xBB\xBF";

// "2024-05-31 23:59:59.999 [123] ": a stamp has its process id in brackets
// after the date and the time.
bool SplitStamp(const std::string& line, std::string& text, unsigned long& pid) {
    size_t open = line.find(" [");
    size_t close = line.find("] ", open == std::string::npos ? 0 : open);
    // The date, a blank and the time take 10 + 1 + 12 characters, so a stamp's " [" starts at
    // index 23; brackets elsewhere in a text do not count. In the example above, "] " is found at
    // 28, the id is the 3 characters from 25, and the text starts at 30.
    if (open != 23 || close == std::string::npos) {
        return false;
    }
    pid = strtoul(line.substr(open + 2, close - open - 2).c_str(), nullptr, 10);
    text = line.substr(close + 2);
    return true;
}
}  // namespace

// Empty when Windows does not give the local application data folder; RemoveLog() then deletes
// nothing.
std::string Folder() {
    char base[MAX_PATH] = "";
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base))) {
        return std::string();
    }
    return std::string(base) + "\\" + suitefacts::kLogFolder;
}

bool PutInTheWay(Obstacle obstacle, const std::string& logBytes,
                 std::unique_ptr<testfs::HeldOpen>& held) {
    switch (obstacle) {
        case Obstacle::FileForFolder:
            return testfs::WriteFile(Folder(), "not a folder");
        case Obstacle::FolderForFile:
            return testfs::MakeDirs(File());
        case Obstacle::HeldByAnotherProgram:
            if (!testfs::WriteFile(File(), logBytes)) {
                return false;
            }
            // Held only after the write above, since the open handle keeps others from writing.
            held.reset(new testfs::HeldOpen(File()));
            return held->ok();
    }
    return false;
}

std::string File() {
    return Folder() + "\\lanzador.log";
}

std::string KeptFile() {
    return File() + ".1";
}

bool Read(const std::string& path, std::string& bytes) {
    return testfs::ReadFile(path, bytes);
}

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::string bytes;
    if (!Read(path, bytes)) {
        return lines;
    }
    // A file shorter than the mark, an empty one included, compares unequal and is read from its
    // first byte.
    size_t start = bytes.compare(0, 3, kMark) == 0 ? 3 : 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        // A CR LF at the very end moves start to the size and ends the loop, so it adds no empty
        // last line; an empty line between two others is kept.
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string TextOf(const std::string& line) {
    std::string text;
    unsigned long pid = 0;
    return SplitStamp(line, text, pid) ? text : line;
}

unsigned long ProcessOf(const std::string& line) {
    std::string text;
    unsigned long pid = 0;
    return SplitStamp(line, text, pid) ? pid : 0;
}

std::vector<std::string> TextsOf(unsigned long pid, const std::string& path) {
    std::vector<std::string> texts;
    for (const std::string& line : Lines(path)) {
        // Lines without a stamp have process 0, so asking for pid 0 returns those, whole.
        if (ProcessOf(line) == pid) {
            texts.push_back(TextOf(line));
        }
    }
    return texts;
}

namespace {
void RemoveLog() {
    // The launcher's code in this very process may hold the file open.
    LogClose();
    std::string folder = Folder();
    if (folder.empty()) {
        return;
    }
    // A log left behind is found by the run's final check of the test roots.
    (void)testfs::RemoveTree(folder);
    // The vendor's folder goes too when nothing else is in it.
    RemoveDirectoryA(folder.substr(0, folder.rfind('\\')).c_str());
}
}  // namespace

std::string ErrorText(unsigned long error) {
    wchar_t text[512];
    // The width mask turns the message's line breaks into blanks, which can leave one at the end
    // for the loop below to trim.
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
        nullptr, error, GetSystemDefaultUILanguage(), text, 512, nullptr);
    while (length > 0 && text[length - 1] == L' ') {
        --length;
    }
    // One UTF-16 unit needs at most 3 bytes in UTF-8, and the extra byte keeps the buffer
    // non-empty when Windows has no text. The result is then just " (error N)".
    std::string utf8(length * 3 + 1, '\0');
    int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &utf8[0],
                                   static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return utf8 + " (error " + std::to_string(error) + ")";
}

CleanLog::CleanLog() {
    RemoveLog();
}

CleanLog::~CleanLog() {
    RemoveLog();
}

}  // namespace testlog
