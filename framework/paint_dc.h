#pragma once
// The device context of one WM_PAINT: painting begins when it is made and
// ends when it goes.

#include <windows.h>

#include "framework/wnd.h"

class CPaintDC {
public:
    explicit CPaintDC(CWnd* window) : window_(AfxWindowHandle(window)) {
        m_hDC = ::BeginPaint(window_, &m_ps);
    }
    ~CPaintDC() {
        if (m_hDC != nullptr) {
            ::EndPaint(window_, &m_ps);
        }
    }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
    // The icon drawn at the given size rather than the system's default one.
    BOOL DrawIcon(int x, int y, HICON icon, int width, int height) {
        return ::DrawIconEx(m_hDC, x, y, icon, width, height, 0, nullptr, DI_NORMAL);
    }

    HDC m_hDC = nullptr;
    PAINTSTRUCT m_ps = {};

private:
    HWND window_;
};
