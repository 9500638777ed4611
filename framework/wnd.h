#pragma once
// A window of the program: its handle and the framework's message routing.

#include <windows.h>

#include "framework/message_map.h"

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override = default;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
};

// The handle of `window`, or none for a missing window.
inline HWND AfxWindowHandle(const CWnd* window) {
    return window ? window->GetSafeHwnd() : nullptr;
}
