#include "tests/support/e2e/deploy_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "common/scoped.h"
#include "tests/support/e2e/ui_probe.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace e2e {

namespace {

// A pipe whose one end the child inherits.
struct Pipe {
    unique_handle read;
    unique_handle write;

    [[nodiscard]] bool Make(bool childReads) {
        SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
        if (!CreatePipe(read.put(), write.put(), &inheritable, 0)) {
            return false;
        }
        // Only the child's end is inherited.
        HANDLE ours = childReads ? write.get() : read.get();
        return SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0) != FALSE;
    }
};

void ReadAll(HANDLE from, std::string& into) {
    char block[4096];
    DWORD got = 0;
    while (ReadFile(from, block, sizeof(block), &got, nullptr) && got > 0) {
        into.append(block, got);
    }
}

// The last `count` lines of the file at `path`, or "" when it cannot be
// read.
std::string LastLines(const std::string& path, size_t count) {
    std::string bytes;
    if (!testfs::ReadFile(path, bytes)) {
        return std::string();
    }
    const std::vector<std::string> lines = testfs::SplitLines(bytes);
    std::string tail;
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
        tail += lines[i] + "\n";
    }
    return tail;
}

void Note(HWND window, std::vector<HWND>& known, std::vector<std::string>& captions) {
    for (HWND seen : known) {
        if (seen == window) {
            return;
        }
    }
    known.push_back(window);
    captions.push_back(Text(window));
}

}  // namespace

std::vector<std::string> DeployResult::OutLines() const {
    return testfs::SplitLines(out);
}

DeployResult RunDeploy(const Suite& suite, LauncherRun::As as, const std::string& arguments,
                       bool ownLog, DWORD timeoutMs, const std::string& tool) {
    DeployResult result;
    std::string commandLine = "\"" + (tool.empty() ? suite.deployTool() : tool) + "\" " + arguments;
    if (ownLog) {
        commandLine += " --log \"" + suite.deployLog() + "\"";
    }
    Pipe input;
    Pipe output;
    Pipe error;
    if (!input.Make(true) || !output.Make(false) || !error.Make(false)) {
        return result;
    }
    // Standard input is closed: the tool finds its end at once.
    input.write.reset();
    testproc::Started process = testproc::StartWithStdHandles(
        commandLine, suite.workDir(), as == LauncherRun::As::StandardUser, input.read.get(),
        output.write.get(), error.write.get());
    input.read.reset();
    output.write.reset();
    error.write.reset();
    if (!process.ok) {
        return result;
    }
    result.started = true;
    std::thread outReader(ReadAll, output.read.get(), std::ref(result.out));
    std::thread errReader(ReadAll, error.read.get(), std::ref(result.err));
    std::vector<HWND> windows;
    result.ended = testwait::WaitUntil(
        [&] {
            for (HWND window : TopWindows(process.processId)) {
                Note(window, windows, result.windowsSeen);
            }
            return WaitForSingleObject(process.process, 0) == WAIT_OBJECT_0;
        },
        timeoutMs, 10, process.process);
    // Ended by force when it did not end by itself, which closes its pipes.
    (void)testproc::WaitAndClose(process, 0, &result.exitCode);
    outReader.join();
    errReader.join();
    if (ownLog) {
        result.logTail = LastLines(suite.deployLog(), 40);
    }
    // On no path may the tool show a window: nobody may be there to close it.
    EXPECT_TRUE(result.windowsSeen.empty())
        << commandLine << " showed \"" << result.windowsSeen.front() << "\"";
    return result;
}

namespace {

// Each value whole, or a failure of the test that asked: a value cut short
// or left out would make both sides of a comparison match.
void DumpValues(HKEY key, const std::string& path, std::string& out) {
    DWORD count = 0;
    DWORD longestName = 0;
    DWORD largestData = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         &longestName, &largestData, nullptr, nullptr) != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot read the values of " << path;
        out += "(values not readable)\n";
        return;
    }
    std::string name(longestName + 1, '\0');
    std::string data(largestData, '\0');
    for (DWORD i = 0; i < count; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(data.size());
        const LONG read = RegEnumValueA(key, i, &name[0], &nameLength, nullptr, &type,
                                        reinterpret_cast<BYTE*>(&data[0]), &size);
        if (read != ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot read value " << i << " of " << path << " whole (error " << read
                          << ")";
            out += "(value " + std::to_string(i) + " not readable)\n";
            continue;
        }
        out += name.substr(0, nameLength) + " type " + std::to_string(type) + " = " +
               data.substr(0, size) + "\n";
    }
}

// Each key opened by its whole path in `view`, as the code under test finds
// it: a child opened in another view would show another key's values.
void DumpKey(HKEY root, const std::string& path, REGSAM view, std::string& out) {
    unique_hkey key;
    const LONG opened = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, key.put());
    if (opened != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot open " << path << " (error " << opened << ")";
        out += "[" + path + "] (not opened)\n";
        return;
    }
    out += "[" + path + "]\n";
    DumpValues(key.get(), path, out);
    char name[256];  // a key's name has at most 255 characters
    std::vector<std::string> children;
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = sizeof(name);
        const LONG read =
            RegEnumKeyExA(key.get(), i, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (read == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (read != ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot list the keys of " << path << " (error " << read << ")";
            out += "(keys not listed)\n";
            break;
        }
        children.emplace_back(name, nameLength);
    }
    for (const std::string& child : children) {
        DumpKey(root, path + "\\" + child, view, out);
    }
}

// The names a folder holds, sorted; a folder that cannot be listed to its
// end fails the test that asked.
std::vector<std::string> ListWhole(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    unique_hfind search(FindFirstFileA((folder + "\\*").c_str(), &found));
    if (!search) {
        ADD_FAILURE() << "cannot list " << folder << " (error " << GetLastError() << ")";
        return names;
    }
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    } while (FindNextFileA(search.get(), &found));
    if (GetLastError() != ERROR_NO_MORE_FILES) {
        ADD_FAILURE() << "cannot list " << folder << " to its end (error " << GetLastError() << ")";
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Each file whole, or a failure of the test that asked: a file left unread
// on both sides would make them match on what neither read.
void DumpFolder(const std::string& folder, const std::string& shown, std::string& out) {
    for (const std::string& name : ListWhole(folder)) {
        const std::string path = folder + "\\" + name;
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            ADD_FAILURE() << "cannot read the attributes of " << path << " (error "
                          << GetLastError() << ")";
            out += shown + name + " (attributes not read)\n";
            continue;
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            out += shown + name + "\\\n";
            DumpFolder(path, shown + name + "\\", out);
            continue;
        }
        std::string bytes;
        const int64_t time = testfs::ModificationTime(path);
        if (!testfs::ReadFile(path, bytes) || time < 0) {
            ADD_FAILURE() << "cannot read " << path << " whole";
            out += shown + name + " (not read)\n";
            continue;
        }
        out += shown + name + " " + std::to_string(bytes.size()) + " bytes, time " +
               std::to_string(time) + ": " + bytes + "\n";
    }
}

}  // namespace

std::string RegistrySnapshot(HKEY root, const std::string& path, REGSAM view) {
    unique_hkey key;
    const LONG opened = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, key.put());
    if (opened == ERROR_FILE_NOT_FOUND) {
        return "(no key)";
    }
    std::string out;
    DumpKey(root, path, view, out);
    return out;
}

std::string FolderSnapshot(const std::string& folder) {
    if (!testfs::Exists(folder)) {
        return "(no folder)";
    }
    std::string out;
    DumpFolder(folder, "", out);
    return out;
}

std::string Describe(const DeployResult& result) {
    return "exit code " + std::to_string(result.exitCode) + (result.ended ? "" : " (did not end)") +
           "\n--- standard output:\n" + result.out + "--- standard error:\n" + result.err +
           (result.logTail.empty() ? std::string() : "--- its log ends:\n" + result.logTail);
}

}  // namespace e2e
