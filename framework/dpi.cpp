#include "framework/dpi.h"

namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
using LoadIconWithScaleDownFn = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);

// A function of a library that is already loaded, or none.
template <typename Fn>
Fn Lookup(const wchar_t* library, const char* name) {
    HMODULE module = GetModuleHandleW(library);
    return module != nullptr
               ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)))
               : nullptr;
}

// The device context of a window (of the screen for none), for one question.
class WindowDc {
public:
    explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDc() {
        if (dc_ != nullptr) {
            ReleaseDC(window_, dc_);
        }
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    UINT Dpi() const {
        int dpi = dc_ != nullptr ? GetDeviceCaps(dc_, LOGPIXELSY) : 0;
        return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
    }

private:
    HWND window_;
    HDC dc_;
};

}  // namespace

UINT DpiOfWindow(HWND window) {
    static const auto forWindow = Lookup<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
    UINT dpi = forWindow != nullptr && window != nullptr ? forWindow(window) : 0;
    return dpi != 0 ? dpi : WindowDc(window).Dpi();
}

int SystemMetricForDpi(int index, UINT dpi) {
    static const auto forDpi =
        Lookup<GetSystemMetricsForDpiFn>(L"user32.dll", "GetSystemMetricsForDpi");
    if (forDpi != nullptr) {
        return forDpi(index, dpi);
    }
    // The older systems measure at the system's DPI only.
    return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi),
                  static_cast<int>(WindowDc(nullptr).Dpi()));
}

unique_hicon LoadIconForDpi(HINSTANCE module, UINT id, IconSize size, UINT dpi) {
    const bool big = size == IconSize::Big;
    const int width = SystemMetricForDpi(big ? SM_CXICON : SM_CXSMICON, dpi);
    const int height = SystemMetricForDpi(big ? SM_CYICON : SM_CYSMICON, dpi);
    // The common controls scale a larger image down where the group has
    // none of the size, which keeps the picture sharp; they are loaded
    // before any window is made.
    const auto scaleDown =
        Lookup<LoadIconWithScaleDownFn>(L"comctl32.dll", "LoadIconWithScaleDown");
    unique_hicon icon;
    if (scaleDown != nullptr &&
        SUCCEEDED(scaleDown(module, MAKEINTRESOURCEW(id), width, height, icon.put()))) {
        return icon;
    }
    icon.reset(static_cast<HICON>(
        LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_ICON, width, height, LR_DEFAULTCOLOR)));
    return icon;
}
