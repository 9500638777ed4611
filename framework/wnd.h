#pragma once
// A window of the program: its handle, the usual calls on it, and the
// framework's message routing. A CWnd whose window procedure the framework
// owns (a dialog) receives every message through WindowProc, which looks the
// message up in the class's message map and falls back to the window's
// default processing.

#include <windows.h>

#include "framework/cstring.h"
#include "framework/message_map.h"

// A menu the program borrows, such as a window's system menu.
class CMenu {
public:
    HMENU m_hMenu = nullptr;

    BOOL AppendMenu(UINT flags, UINT_PTR idNewItem = 0, LPCSTR newItem = nullptr);
};

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override = default;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    void SetWindowText(LPCSTR text);
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;
    void GetClientRect(LPRECT rect) const;

    // Hands back the icon it had: a window frees neither, its owner does.
    HICON SetIcon(HICON icon, BOOL bigIcon);

    // The window's system menu, or none; with `revert` the menu is reset to
    // the system's default and none is returned. Valid until the next call.
    CMenu* GetSystemMenu(BOOL revert);

    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC callback);
    BOOL KillTimer(UINT_PTR id);

    // Routes one message: the message map first, then the default processing.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Handles WM_COMMAND: this window's map, then the application's, so that
    // application commands such as Help work from any window.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

protected:
    // Finds and calls the handler of a window message; FALSE when there is none.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // The window's own processing of a message, as if the framework were not there.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // The default processing of the message being handled right now.
    LRESULT Default();

    // Base handlers: each leaves its message to the default processing, so a
    // derived handler can pass on what it does not handle itself.
    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnTimer(UINT_PTR idEvent);

    // Takes over `window`'s window procedure so that its messages reach this
    // object; undone when the window is destroyed.
    BOOL SubclassWindow(HWND window);

private:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    WNDPROC superProc_ = nullptr;
    Message current_ = {0, 0, 0};
    CMenu systemMenu_;
};

inline HWND AfxWindowHandle(const CWnd* window) {
    return window ? window->GetSafeHwnd() : nullptr;
}
