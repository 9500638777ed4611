// Starts a program and reports, as a user would see it, what it shows: its
// first window with the texts and states of its controls, or that it ended
// without one. Used by the demo, which takes a screenshot in between.
//
//   demo_watch.exe REPORT COMMAND-LINE...
//
// When a window shows, its description goes to REPORT (written whole, then
// renamed into place) and the watcher waits, for at most a minute, until a
// file REPORT.done exists; then it closes the window the way a user would
// (OK on a message box, Escape on any other dialog). What became of the
// program is appended to REPORT.end. With no window, REPORT says so.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/support/e2e/ui_probe.h"
#include "tests/support/wait.h"

namespace {

constexpr DWORD kWindowWaitMs = 30000;
constexpr DWORD kScreenshotWaitMs = 60000;

// The command line after the watcher's own name and the report's path.
bool SplitArguments(std::string& report, std::string& command) {
    std::string line = GetCommandLineA();
    size_t at = 0;
    auto takeWord = [&line, &at]() {
        while (at < line.size() && line[at] == ' ') {
            ++at;
        }
        std::string word;
        bool quoted = false;
        for (; at < line.size() && (quoted || line[at] != ' '); ++at) {
            if (line[at] == '"') {
                quoted = !quoted;
            } else {
                word += line[at];
            }
        }
        return word;
    };
    takeWord();
    report = takeWord();
    while (at < line.size() && line[at] == ' ') {
        ++at;
    }
    command = line.substr(at);
    return !report.empty() && !command.empty();
}

bool WriteWhole(const std::string& path, const std::string& text) {
    std::string partial = path + ".tmp";
    FILE* file = fopen(partial.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = fclose(file) == 0 && ok;
    return ok && MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string CheckText(LRESULT state) {
    return state == BST_CHECKED ? "checked" : state == BST_UNCHECKED ? "unchecked" : "other";
}

std::string DescribeControl(HWND control) {
    std::string kind = e2e::ClassName(control);
    std::string line = "  " + kind + " " + std::to_string(GetDlgCtrlID(control));
    std::string text = e2e::Text(control);
    if (!text.empty()) {
        line += " \"" + text + "\"";
    }
    LONG style = GetWindowLongA(control, GWL_STYLE);
    if (_stricmp(kind.c_str(), "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
        line += " (an icon)";
    }
    LONG type = style & BS_TYPEMASK;
    if (_stricmp(kind.c_str(), "Button") == 0 && (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX)) {
        line += " " + CheckText(e2e::CheckState(control));
    }
    line += e2e::Enabled(control) ? "" : " disabled";
    line += IsWindowVisible(control) ? "" : " hidden";
    line += "\n";
    if (_stricmp(kind.c_str(), "ListBox") == 0) {
        int selected = e2e::Selection(control);
        int index = 0;
        for (const std::string& item : e2e::ListItems(control)) {
            line += std::string(index == selected ? "    * " : "    - ") + item + "\n";
            ++index;
        }
        if (selected < 0) {
            line += "    (nothing selected)\n";
        }
    }
    return line;
}

std::string Describe(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    std::string text = "window \"" + e2e::Text(window) + "\" at " + std::to_string(rect.left) +
                       "," + std::to_string(rect.top) + " size " +
                       std::to_string(rect.right - rect.left) + "x" +
                       std::to_string(rect.bottom - rect.top) + "\n";
    for (HWND child : e2e::Children(window)) {
        if (IsWindowVisible(child)) {
            text += DescribeControl(child);
        }
    }
    return text;
}

void Close(HWND window) {
    if (e2e::Child(window, e2e::kCadListId) == nullptr && e2e::Child(window, IDOK) != nullptr) {
        (void)e2e::Click(e2e::Child(window, IDOK));
    } else {
        (void)e2e::PressEscape(window);
    }
}

}  // namespace

int main() {
    std::string report, command;
    if (!SplitArguments(report, command)) {
        fprintf(stderr, "usage: demo_watch REPORT COMMAND-LINE...\n");
        return 2;
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    std::string line = command;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        WriteWhole(report, "could not start " + command + "\n");
        return 3;
    }
    CloseHandle(info.hThread);
    HWND window = e2e::WaitForTopWindow(info.hProcess, info.dwProcessId, kWindowWaitMs);
    std::string end;
    if (window == nullptr) {
        WaitForSingleObject(info.hProcess, kWindowWaitMs);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info.hProcess, &code);
        WriteWhole(report, code == STILL_ACTIVE
                               ? "no window, still running\n"
                               : "no window; ended with exit code " + std::to_string(code) + "\n");
    } else {
        // Let it paint before anyone takes its picture.
        Sleep(800);
        WriteWhole(report, Describe(window));
        std::string done = report + ".done";
        (void)testwait::WaitUntil(
            [&] { return GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES; },
            kScreenshotWaitMs, 100);
        Close(window);
        if (WaitForSingleObject(info.hProcess, 10000) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(info.hProcess, &code);
            end = "closed; ended with exit code " + std::to_string(code) + "\n";
        } else {
            TerminateProcess(info.hProcess, 1);
            end = "did not end when closed; ended by the watcher\n";
        }
        WriteWhole(report + ".end", end);
    }
    CloseHandle(info.hProcess);
    return 0;
}
