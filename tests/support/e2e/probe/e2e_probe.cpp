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

// ---------------------------------------------------------------------------
// How a top-level window lies at its DPI, as its own process measures it,
// to "layout_<process id>.txt" beside this library, when asked with WM_NULL
// and kAskLayout. One line each, fields separated by tabs, rectangles as
// left, top, right, bottom in screen pixels:
//   window <dpi> <rect> <client rect> <work area> <font height>
//   icons <big width> <big height> <small width> <small height>
//   control <id> <class> <style> <visible> <rect> <client width> <client height>
//           <text width> <text height> <line height> <icon width> <icon height> <text>
//   item <list id> <index> <text width> <text height> <item height> <text>
// A text is measured with the control's own font: in one line, or wrapped
// at the control's width where the control wraps it.
namespace {
constexpr WPARAM kAskLayout = 0x0E30;

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

UINT WindowDpi(HWND window) {
    auto forWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    if (forWindow != nullptr) {
        return forWindow(window);
    }
    HDC dc = GetDC(window);
    UINT dpi = static_cast<UINT>(GetDeviceCaps(dc, LOGPIXELSY));
    ReleaseDC(window, dc);
    return dpi;
}

SIZE IconSize(HICON icon) {
    SIZE size = {0, 0};
    ICONINFO info = {};
    if (icon == nullptr || !GetIconInfo(icon, &info)) {
        return size;
    }
    BITMAP bitmap = {};
    if (info.hbmColor != nullptr && GetObjectA(info.hbmColor, sizeof(bitmap), &bitmap) != 0) {
        size = {bitmap.bmWidth, bitmap.bmHeight};
    } else if (info.hbmMask != nullptr && GetObjectA(info.hbmMask, sizeof(bitmap), &bitmap) != 0) {
        size = {bitmap.bmWidth, bitmap.bmHeight / 2};  // mask and image in one
    }
    if (info.hbmColor != nullptr) {
        DeleteObject(info.hbmColor);
    }
    if (info.hbmMask != nullptr) {
        DeleteObject(info.hbmMask);
    }
    return size;
}

void PutText(FILE* file, const wchar_t* text, int length) {
    char utf8[3 * 512 + 1] = "";
    int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text, length, utf8, sizeof(utf8) - 1, nullptr, nullptr);
    utf8[bytes > 0 ? bytes : 0] = '\0';
    fprintf(file, "%s\n", utf8);
}

void PutRect(FILE* file, const RECT& r) {
    fprintf(file, "\t%ld\t%ld\t%ld\t%ld", r.left, r.top, r.right, r.bottom);
}

// A text's extent in the window's font; `wrapWidth` above 0 wraps it there.
struct Extent {
    SIZE text;
    int lineHeight;
};

Extent Measure(HWND window, const wchar_t* text, int length, UINT format, int wrapWidth) {
    Extent extent = {{0, 0}, 0};
    HDC dc = GetDC(window);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    extent.lineHeight = metrics.tmHeight;
    RECT r = {0, 0, wrapWidth > 0 ? wrapWidth : 0, 0};
    format |= DT_CALCRECT | (wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
    if (length > 0 && DrawTextW(dc, text, length, &r, format) != 0) {
        extent.text = {r.right - r.left, r.bottom - r.top};
    }
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return extent;
}

// A static that shows a picture has a resource's name for its text, which it
// never draws.
bool ShowsText(const char* kind, LONG style) {
    if (lstrcmpiA(kind, "Static") != 0) {
        return true;
    }
    LONG type = style & SS_TYPEMASK;
    return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_SIMPLE ||
           type == SS_LEFTNOWORDWRAP;
}

bool Wraps(const char* kind, LONG style) {
    if (lstrcmpiA(kind, "Static") == 0) {
        LONG type = style & SS_TYPEMASK;
        return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
    }
    return lstrcmpiA(kind, "Button") == 0 && (style & BS_MULTILINE) != 0;
}

UINT PrefixFormat(const char* kind, LONG style) {
    bool noPrefix = lstrcmpiA(kind, "Static") == 0 && (style & SS_NOPREFIX) != 0;
    return noPrefix ? DT_NOPREFIX : 0;
}

void PutItems(FILE* file, HWND list) {
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[512] = L"";
        LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length < 0 || length >= 512) {
            continue;
        }
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        Extent extent = Measure(list, text, static_cast<int>(length), DT_NOPREFIX, 0);
        LRESULT height = SendMessageW(list, LB_GETITEMHEIGHT, static_cast<WPARAM>(i), 0);
        fprintf(file, "item\t%d\t%ld\t%ld\t%ld\t%ld\t", GetDlgCtrlID(list), static_cast<long>(i),
                extent.text.cx, extent.text.cy, static_cast<long>(height));
        PutText(file, text, static_cast<int>(length));
    }
}

BOOL CALLBACK PutControl(HWND child, LPARAM out) {
    FILE* file = reinterpret_cast<FILE*>(out);
    char kind[64] = "";
    GetClassNameA(child, kind, sizeof(kind));
    LONG style = GetWindowLongA(child, GWL_STYLE);
    RECT rect = {};
    RECT client = {};
    GetWindowRect(child, &rect);
    GetClientRect(child, &client);
    wchar_t text[512] = L"";
    int length = ShowsText(kind, style) ? GetWindowTextW(child, text, 512) : 0;
    Extent extent = Measure(child, text, length, PrefixFormat(kind, style),
                            Wraps(kind, style) ? client.right : 0);
    SIZE icon = {0, 0};
    if (lstrcmpiA(kind, "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
        icon = IconSize(reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0)));
    }
    fprintf(file, "control\t%d\t%s\t%lx\t%d", GetDlgCtrlID(child), kind,
            static_cast<unsigned long>(style), IsWindowVisible(child) ? 1 : 0);
    PutRect(file, rect);
    fprintf(file, "\t%ld\t%ld\t%ld\t%ld\t%d\t%ld\t%ld\t", client.right, client.bottom,
            extent.text.cx, extent.text.cy, extent.lineHeight, icon.cx, icon.cy);
    PutText(file, text, length);
    if (lstrcmpiA(kind, "ListBox") == 0) {
        PutItems(file, child);
    }
    return TRUE;
}

void PutLayout(FILE* file, HWND window) {
    RECT rect = {};
    RECT client = {};
    GetWindowRect(window, &rect);
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    LOGFONTW font = {};
    HFONT handle = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    if (handle == nullptr || GetObjectW(handle, sizeof(font), &font) == 0) {
        font.lfHeight = 0;
    }
    fprintf(file, "window\t%u", WindowDpi(window));
    PutRect(file, rect);
    PutRect(file, client);
    PutRect(file, monitor.rcWork);
    fprintf(file, "\t%ld\n", font.lfHeight);
    SIZE big = IconSize(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0)));
    SIZE small = IconSize(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0)));
    fprintf(file, "icons\t%ld\t%ld\t%ld\t%ld\n", big.cx, big.cy, small.cx, small.cy);
    EnumChildWindows(window, PutControl, reinterpret_cast<LPARAM>(file));
}
}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    LayoutHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        if (message->message == WM_NULL && message->wParam == kAskLayout &&
            message->hwnd != nullptr) {
            HWND window = GetAncestor(message->hwnd, GA_ROOT);
            WriteAnswer("layout", [window](FILE* file) { PutLayout(file, window); });
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
