#include "tests/e2e/probe.h"

#include "tests/support/files.h"
#include "test_paths.h"

namespace e2e {

namespace {
constexpr WPARAM kAsk = 0x0E2E;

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
    std::string answer = std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\probe_" +
                         std::to_string(pid) + ".txt";
    DeleteFileA(answer.c_str());

    Hook hook;
    hook.module = LoadLibraryA((std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\e2e_probe.dll").c_str());
    FARPROC proc = hook.module ? GetProcAddress(hook.module, "ProbeHook") : nullptr;
    if (proc == nullptr) {
        return std::string();
    }
    hook.hook = SetWindowsHookExA(WH_GETMESSAGE, reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(proc)),
                                  hook.module, thread);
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

}  // namespace e2e
