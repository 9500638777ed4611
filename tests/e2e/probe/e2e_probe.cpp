// Loaded into the launcher's process through a message hook that an
// end-to-end test installs on the thread that owns a window. It answers one
// question that cannot be answered from outside: which of the system's
// icons an icon control of that window shows. Icon handles belong to the
// process that loaded them, so the comparison has to happen in there.
//
// The answer goes to "probe_<process id>.txt" beside this library.
#include <windows.h>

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
        {IDI_ERROR, "error"},     {IDI_WARNING, "warning"},         {IDI_INFORMATION, "information"},
        {IDI_QUESTION, "question"}, {IDI_APPLICATION, "application"},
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

void Answer(HWND window) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(g_module, path, sizeof(path));
    char* slash = length > 0 && length < sizeof(path) ? strrchr(path, '\\') : nullptr;
    if (slash == nullptr) {
        return;
    }
    snprintf(slash + 1, sizeof(path) - static_cast<size_t>(slash + 1 - path), "probe_%lu.tmp",
             GetCurrentProcessId());
    char done[MAX_PATH];
    snprintf(done, sizeof(done), "%s", path);
    memcpy(strrchr(done, '.'), ".txt", 5);
    FILE* file = fopen(path, "wb");
    if (file == nullptr) {
        return;
    }
    EnumChildWindows(GetAncestor(window, GA_ROOT), Describe, reinterpret_cast<LPARAM>(file));
    fclose(file);
    // Renamed only when complete, so the test never reads half an answer.
    MoveFileExA(path, done, MOVEFILE_REPLACE_EXISTING);
}
}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK ProbeHook(int code, WPARAM wParam,
                                                             LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        if (message->message == WM_NULL && message->wParam == kAsk && message->hwnd != nullptr) {
            Answer(message->hwnd);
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
