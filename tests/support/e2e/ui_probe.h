#pragma once
// Looking at another process's windows from outside, as a user or an
// accessibility tool would: find its top-level windows, read texts and
// control states, click buttons and press keys. Texts are read with the
// Unicode messages, which the system marshals between processes, and handed
// back as UTF-8.
//
// Part of the end-to-end support that the tests, the benchmarks and the
// demo's watcher link; header-only, as it needs nothing else of it.

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/wait.h"

namespace e2e {

// How long a cross-process message may take before the other side counts as
// hung.
constexpr UINT kMessageTimeoutMs = 5000;

// Control ids of the chooser, as its template gives them.
constexpr int kRunButtonId = IDOK;
constexpr int kCadListId = 1000;
constexpr int kRepairCheckId = 1001;
constexpr int kAutoRunCheckId = 1002;

inline LRESULT SendTo(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kMessageTimeoutMs,
                             &result)) {
        return -1;
    }
    return static_cast<LRESULT>(result);
}

inline std::string ToUtf8(const wchar_t* text, int length) {
    if (length <= 0) {
        return std::string();
    }
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], bytes, nullptr, nullptr);
    }
    return out;
}

// The window's text (caption of a top-level window, label of a control).
inline std::string Text(HWND window) {
    LRESULT length = SendTo(window, WM_GETTEXTLENGTH);
    if (length <= 0) {
        return std::string();
    }
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    LRESULT got =
        SendTo(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    return got > 0 ? ToUtf8(buffer.data(), static_cast<int>(got)) : std::string();
}

inline std::string ClassName(HWND window) {
    wchar_t name[256] = L"";
    int length = GetClassNameW(window, name, 256);
    return ToUtf8(name, length);
}

inline DWORD ProcessOf(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

namespace detail {
struct WindowSearch {
    DWORD pid;
    bool visibleOnly;
    std::vector<HWND> found;
};

inline BOOL CALLBACK CollectTopWindow(HWND window, LPARAM state) {
    auto* search = reinterpret_cast<WindowSearch*>(state);
    if (ProcessOf(window) == search->pid && (!search->visibleOnly || IsWindowVisible(window))) {
        search->found.push_back(window);
    }
    return TRUE;
}

inline BOOL CALLBACK CollectChild(HWND window, LPARAM state) {
    auto* found = reinterpret_cast<std::vector<HWND>*>(state);
    found->push_back(window);
    return TRUE;
}
}  // namespace detail

// Top-level windows of process `pid`, in z-order; visible ones only unless
// told otherwise.
inline std::vector<HWND> TopWindows(DWORD pid, bool visibleOnly = true) {
    detail::WindowSearch search{pid, visibleOnly, {}};
    EnumWindows(detail::CollectTopWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Every descendant of `window`, in the order the system lists them.
inline std::vector<HWND> Children(HWND window) {
    std::vector<HWND> found;
    EnumChildWindows(window, detail::CollectChild, reinterpret_cast<LPARAM>(&found));
    return found;
}

inline HWND Child(HWND dialog, int id) {
    return GetDlgItem(dialog, id);
}

[[nodiscard]] inline bool Enabled(HWND window) {
    return window != nullptr && IsWindowEnabled(window) != FALSE;
}

inline LRESULT CheckState(HWND button) {
    return SendTo(button, BM_GETCHECK);
}

inline int Selection(HWND list) {
    return static_cast<int>(SendTo(list, LB_GETCURSEL));
}

inline std::vector<std::string> ListItems(HWND list) {
    std::vector<std::string> items;
    LRESULT count = SendTo(list, LB_GETCOUNT);
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT length = SendTo(list, LB_GETTEXTLEN, static_cast<WPARAM>(i));
        if (length < 0) {
            items.emplace_back();
            continue;
        }
        std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
        LRESULT got = SendTo(list, LB_GETTEXT, static_cast<WPARAM>(i),
                             reinterpret_cast<LPARAM>(buffer.data()));
        items.push_back(got > 0 ? ToUtf8(buffer.data(), static_cast<int>(got)) : std::string());
    }
    return items;
}

// A click as the button itself turns it into one. Posted, so a handler that
// ends the dialog or starts another process never blocks the caller.
[[nodiscard]] inline bool Click(HWND button) {
    return button != nullptr && PostMessageW(button, BM_CLICK, 0, 0) != FALSE;
}

// What the list box does when the user clicks item `index`: select it and
// tell its dialog.
[[nodiscard]] inline bool SelectListItem(HWND dialog, int listId, int index) {
    HWND list = Child(dialog, listId);
    if (list == nullptr || SendTo(list, LB_SETCURSEL, static_cast<WPARAM>(index)) != index) {
        return false;
    }
    return SendTo(dialog, WM_COMMAND, MAKEWPARAM(listId, LBN_SELCHANGE),
                  reinterpret_cast<LPARAM>(list)) != -1;
}

// The Escape key, delivered to the control that has the focus in the
// dialog's thread (the dialog itself when none has).
[[nodiscard]] inline bool PressEscape(HWND dialog) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    HWND target = dialog;
    DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
    if (GetGUIThreadInfo(thread, &info) && info.hwndFocus != nullptr &&
        (info.hwndFocus == dialog || IsChild(dialog, info.hwndFocus))) {
        target = info.hwndFocus;
    }
    // The scan code and repeat count of a real key press.
    LPARAM down = 1 | (static_cast<LPARAM>(MapVirtualKeyW(VK_ESCAPE, 0)) << 16);
    return PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, down) != FALSE &&
           PostMessageW(target, WM_KEYUP, VK_ESCAPE, down | (3LL << 30)) != FALSE;
}

// Waits until process `pid` shows a visible top-level window, the process
// ends or `timeoutMs` passes; the window, or none.
inline HWND WaitForTopWindow(HANDLE process, DWORD pid, DWORD timeoutMs) {
    HWND found = nullptr;
    (void)testwait::WaitUntil(
        [&] {
            std::vector<HWND> windows = TopWindows(pid);
            found = windows.empty() ? nullptr : windows.front();
            return found != nullptr || WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        },
        timeoutMs, 10, process);
    return found;
}

// Waits until process `pid` shows a top-level window captioned `caption`, or
// `timeoutMs` passes; the window, or none.
inline HWND WaitForCaption(DWORD pid, const std::string& caption, DWORD timeoutMs) {
    HWND found = nullptr;
    (void)testwait::WaitUntil(
        [&] {
            for (HWND window : TopWindows(pid)) {
                if (Text(window) == caption) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

}  // namespace e2e
