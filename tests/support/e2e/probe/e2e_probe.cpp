// Loaded into the launcher's process through message hooks that an
// end-to-end test installs on the thread that owns a window, to see what
// cannot be seen from outside:
// - which of the system's icons an icon control shows (icon handles belong
//   to the process that loaded them, so the comparison happens in there);
//   the answer goes to "probe_<process id>.txt" beside this library;
// - in the order they happen, the texts the window's controls are given,
//   the elevation shield its buttons are given (a state no message reads
//   back) and the commands posted to it; these go to
//   "watch_<process id>.log" beside this library, one line each;
// - the modules loaded in the process.
#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
HINSTANCE g_module = nullptr;

// Sent with WM_NULL to ask for the answer.
constexpr WPARAM kAsk = 0x0E2E;

const char* IconKind(HICON icon) {
    struct Known {
        LPCSTR id;
        const char* name;
    };
    static const Known known[] = {
        {IDI_ERROR, "error"},
        {IDI_WARNING, "warning"},
        {IDI_INFORMATION, "information"},
        {IDI_QUESTION, "question"},
        {IDI_APPLICATION, "application"},
    };
    if (icon == nullptr) {
        return "none";
    }
    for (const Known& k : known) {
        if (LoadIconA(nullptr, k.id) == icon) {
            return k.name;
        }
    }
    return "other";
}

BOOL CALLBACK Describe(HWND child, LPARAM out) {
    char kind[64] = "";
    GetClassNameA(child, kind, sizeof(kind));
    LONG style = GetWindowLongA(child, GWL_STYLE);
    if (lstrcmpiA(kind, "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
        IsWindowVisible(child)) {
        HICON icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
        fprintf(reinterpret_cast<FILE*>(out), "icon %d %s\n", GetDlgCtrlID(child), IconKind(icon));
    }
    return TRUE;
}

// A file beside this library, named after this process.
bool BesideModule(const char* stem, const char* extension, char (&path)[MAX_PATH]) {
    DWORD length = GetModuleFileNameA(g_module, path, sizeof(path));
    char* slash = length > 0 && length < sizeof(path) ? strrchr(path, '\\') : nullptr;
    if (slash == nullptr) {
        return false;
    }
    size_t room = sizeof(path) - static_cast<size_t>(slash + 1 - path);
    int written = snprintf(slash + 1, room, "%s_%lu%s", stem, GetCurrentProcessId(), extension);
    return written > 0 && static_cast<size_t>(written) < room;
}

void Log(const char* format, ...) {
    char path[MAX_PATH];
    if (!BesideModule("watch", ".log", path)) {
        return;
    }
    FILE* file = fopen(path, "ab");
    if (file == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    vfprintf(file, format, args);
    va_end(args);
    fclose(file);
}

void LogText(HWND control) {
    wchar_t text[512] = L"";
    int length = GetWindowTextW(control, text, 512);
    char utf8[1536] = "";
    int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text, length, utf8, sizeof(utf8) - 1, nullptr, nullptr);
    utf8[bytes > 0 ? bytes : 0] = '\0';
    Log("text %d %s\n", GetDlgCtrlID(control), utf8);
}

// Writes an answer with `write` into "<name>_<pid>.txt" beside the probe.
// Renamed into place only when complete, so the test never reads half an
// answer.
template <typename Write>
void WriteAnswer(const char* name, Write write) {
    char path[MAX_PATH];
    char done[MAX_PATH];
    if (!BesideModule(name, ".tmp", path) || !BesideModule(name, ".txt", done)) {
        return;
    }
    FILE* file = fopen(path, "wb");
    if (file == nullptr) {
        return;
    }
    write(file);
    fclose(file);
    MoveFileExA(path, done, MOVEFILE_REPLACE_EXISTING);
}

void Answer(HWND window) {
    WriteAnswer("probe", [window](FILE* file) {
        EnumChildWindows(GetAncestor(window, GA_ROOT), Describe, reinterpret_cast<LPARAM>(file));
    });
}
}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    ProbeHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        if (message->message == WM_NULL && message->wParam == kAsk && message->hwnd != nullptr) {
            Answer(message->hwnd);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Sees each sent message after its window handled it.
extern "C" __declspec(dllexport) LRESULT CALLBACK
    WatchSentHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const CWPRETSTRUCT* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        bool control = (GetWindowLongA(sent->hwnd, GWL_STYLE) & WS_CHILD) != 0;
        if (sent->message == WM_SETTEXT && control) {
            LogText(sent->hwnd);
        } else if (sent->message == BCM_SETSHIELD && control) {
            Log("shield %d %d\n", GetDlgCtrlID(sent->hwnd), sent->lParam != 0 ? 1 : 0);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Sees each posted message as the thread takes it from its queue.
extern "C" __declspec(dllexport) LRESULT CALLBACK
    WatchPostedHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        if (message->message == WM_COMMAND) {
            Log("command %d %d\n", LOWORD(message->wParam), HIWORD(message->wParam));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// ---------------------------------------------------------------------------
// The modules loaded in this process (which copy of a library the window
// came up with), one full path a line, to "modules_<process id>.txt" beside
// this library, when asked with WM_NULL and kAskModules.
namespace {
constexpr WPARAM kAskModules = 0x0E2F;

void ListModules(FILE* file) {
    HMODULE modules[1024];
    DWORD needed = 0;
    if (!EnumProcessModules(GetCurrentProcess(), modules, sizeof(modules), &needed)) {
        return;
    }
    DWORD count = needed / sizeof(HMODULE);
    for (DWORD i = 0; i < count && i < sizeof(modules) / sizeof(modules[0]); ++i) {
        wchar_t path[MAX_PATH] = L"";
        int length = static_cast<int>(GetModuleFileNameW(modules[i], path, MAX_PATH));
        char utf8[3 * MAX_PATH + 1] = "";
        int bytes =
            WideCharToMultiByte(CP_UTF8, 0, path, length, utf8, sizeof(utf8) - 1, nullptr, nullptr);
        utf8[bytes > 0 ? bytes : 0] = '\0';
        fprintf(file, "%s\n", utf8);
    }
}

void AnswerModules() {
    WriteAnswer("modules", ListModules);
}
}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    ModulesHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        if (message->message == WM_NULL && message->wParam == kAskModules) {
            AnswerModules();
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
    }
    return TRUE;
}
