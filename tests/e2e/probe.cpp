#include "tests/e2e/probe.h"

#include "tests/support/files.h"
#include "test_paths.h"

namespace e2e {

namespace {
constexpr WPARAM kAsk = 0x0E2E;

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
}  // namespace

std::string ProbeIcons(HWND window) {
    DWORD pid = 0;
    DWORD thread = GetWindowThreadProcessId(window, &pid);
    std::string answer = Beside(("probe_" + std::to_string(pid) + ".txt").c_str());
    DeleteFileA(answer.c_str());

    Hook hook;
    hook.module = LoadProbe();
    hook.hook = HookThread(hook.module, WH_GETMESSAGE, "ProbeHook", thread);
    if (hook.hook == nullptr || !PostMessageA(window, WM_NULL, kAsk, 0)) {
        return std::string();
    }
    std::string text;
    for (int tries = 0; tries < 500; ++tries) {
        if (testfs::ReadFile(answer, text)) {
            DeleteFileA(answer.c_str());
            return text;
        }
        Sleep(10);
    }
    return std::string();
}

std::vector<std::string> ProbeModules(HWND window) {
    constexpr WPARAM kAskModules = 0x0E2F;
    DWORD pid = 0;
    DWORD thread = GetWindowThreadProcessId(window, &pid);
    std::string answer = Beside(("modules_" + std::to_string(pid) + ".txt").c_str());
    DeleteFileA(answer.c_str());

    Hook hook;
    hook.module = LoadProbe();
    hook.hook = HookThread(hook.module, WH_GETMESSAGE, "ModulesHook", thread);
    if (hook.hook == nullptr || !PostMessageA(window, WM_NULL, kAskModules, 0)) {
        return {};
    }
    std::string text;
    for (int tries = 0; tries < 500 && !testfs::ReadFile(answer, text); ++tries) {
        Sleep(10);
    }
    DeleteFileA(answer.c_str());
    std::vector<std::string> modules;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        modules.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return modules;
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
    std::vector<std::string> events;
    std::string text;
    if (!testfs::ReadFile(log_, text)) {
        return events;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        events.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return events;
}

}  // namespace e2e
