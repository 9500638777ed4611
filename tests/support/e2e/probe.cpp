#include "tests/support/e2e/probe.h"

#include "tests/support/files.h"
#include "tests/support/wait.h"
#include "test_paths.h"

namespace e2e {

namespace {
constexpr WPARAM kAsk = 0x0E2E;
constexpr WPARAM kRecordShell = 0x5E11;
constexpr WPARAM kDeclineShell = 0x5E12;

std::string Beside(const char* name) {
    return std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\" + name;
}

HMODULE LoadProbe() {
    return LoadLibraryA(Beside("e2e_probe.dll").c_str());
}

HHOOK HookThread(HMODULE module, int kind, const char* procName, DWORD thread) {
    FARPROC proc = module ? GetProcAddress(module, procName) : nullptr;
    if (proc == nullptr) {
        return nullptr;
    }
    return SetWindowsHookExA(kind, reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(proc)),
                             module, thread);
}

// Unhooks and frees the library however the question ends.
struct Hook {
    HMODULE module = nullptr;
    HHOOK hook = nullptr;
    ~Hook() {
        if (hook != nullptr) {
            UnhookWindowsHookEx(hook);
        }
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }
};

// Hooks the window's thread with the probe's `hookName`, asks it `question`
// and takes the answer the probe writes to "<answerName>_<pid>.txt" beside
// the tests. False when the hook could not be set or no answer came.
bool AskProbe(HWND window, const char* hookName, WPARAM question, const char* answerName,
              std::string& text) {
    DWORD pid = 0;
    DWORD thread = GetWindowThreadProcessId(window, &pid);
    std::string answer =
        Beside((std::string(answerName) + "_" + std::to_string(pid) + ".txt").c_str());
    DeleteFileA(answer.c_str());

    Hook hook;
    hook.module = LoadProbe();
    hook.hook = HookThread(hook.module, WH_GETMESSAGE, hookName, thread);
    if (hook.hook == nullptr || !PostMessageA(window, WM_NULL, question, 0)) {
        return false;
    }
    const bool answered = testwait::WaitUntil([&] { return testfs::ReadFile(answer, text); }, 5000);
    DeleteFileA(answer.c_str());
    return answered;
}

}  // namespace

std::string ProbeIcons(HWND window) {
    std::string text;
    return AskProbe(window, "ProbeHook", kAsk, "probe", text) ? text : std::string();
}

std::vector<std::string> ProbeModules(HWND window) {
    constexpr WPARAM kAskModules = 0x0E2F;
    std::string text;
    (void)AskProbe(window, "ModulesHook", kAskModules, "modules", text);
    return testfs::SplitLines(text);
}

std::string ProbeLayoutLines(HWND window) {
    constexpr WPARAM kAskLayout = 0x0E30;
    std::string text;
    return AskProbe(window, "LayoutHook", kAskLayout, "layout", text) ? text : std::string();
}

Watch::Watch(HWND window) {
    DWORD pid = 0;
    DWORD thread = GetWindowThreadProcessId(window, &pid);
    log_ = Beside(("watch_" + std::to_string(pid) + ".log").c_str());
    DeleteFileA(log_.c_str());
    module_ = LoadProbe();
    sent_ = HookThread(module_, WH_CALLWNDPROCRET, "WatchSentHook", thread);
    posted_ = HookThread(module_, WH_GETMESSAGE, "WatchPostedHook", thread);
}

Watch::~Watch() {
    if (sent_ != nullptr) {
        UnhookWindowsHookEx(sent_);
    }
    if (posted_ != nullptr) {
        UnhookWindowsHookEx(posted_);
    }
    if (module_ != nullptr) {
        FreeLibrary(module_);
    }
    DeleteFileA(log_.c_str());
}

std::vector<std::string> Watch::Events() const {
    std::string text;
    return testfs::ReadFile(log_, text) ? testfs::SplitLines(text) : std::vector<std::string>();
}

ShellRecord::ShellRecord(HWND window, Elevation elevation) {
    DWORD pid = 0;
    DWORD thread = GetWindowThreadProcessId(window, &pid);
    log_ = Beside(("shell_" + std::to_string(pid) + ".log").c_str());
    DeleteFileA(log_.c_str());
    module_ = LoadProbe();
    hook_ = HookThread(module_, WH_GETMESSAGE, "RecordShellHook", thread);
    const WPARAM ask = elevation == Elevation::Declined ? kDeclineShell : kRecordShell;
    if (hook_ == nullptr || !PostMessageA(window, WM_NULL, ask, 0)) {
        return;
    }
    // The probe makes the log once the import is redirected.
    ok_ = testwait::WaitUntil([&] { return testfs::Exists(log_); }, 5000);
}

ShellRecord::~ShellRecord() {
    if (hook_ != nullptr) {
        UnhookWindowsHookEx(hook_);
    }
    if (module_ != nullptr) {
        FreeLibrary(module_);
    }
    DeleteFileA(log_.c_str());
}

std::vector<ShellCall> ShellRecord::Calls() const {
    std::vector<ShellCall> calls;
    std::string text;
    if (!testfs::ReadFile(log_, text)) {
        return calls;
    }
    for (const std::string& line : testfs::SplitLines(text)) {
        size_t first = line.find('\t');
        size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos) {
            calls.push_back({line, "", ""});
            continue;
        }
        calls.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                         line.substr(second + 1)});
    }
    return calls;
}

}  // namespace e2e
