#include "framework/dialog_placement.h"

namespace {

LONG Width(const RECT& r) {
    return r.right - r.left;
}

LONG Height(const RECT& r) {
    return r.bottom - r.top;
}

// `start`, moved no more than needed for `length` to fit between `low` and
// `high`; the low end wins when it cannot fit.
LONG KeepWithin(LONG start, LONG length, LONG low, LONG high) {
    if (start + length > high) {
        start = high - length;
    }
    return start < low ? low : start;
}

bool WorkAreaOf(HWND window, RECT& workArea) {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr || !GetMonitorInfoA(monitor, &info)) {
        return false;
    }
    workArea = info.rcWork;
    return true;
}

}  // namespace

bool CentresAfterInit(const DialogInitFacts& facts) {
    return !facts.visibleBefore && !facts.visibleNow && !facts.child && !facts.moved &&
           (!facts.owned || !facts.ownerEnabled);
}

POINT CentredOrigin(const RECT& window, const RECT& over, const RECT& workArea) {
    LONG x = over.left + (Width(over) - Width(window)) / 2;
    LONG y = over.top + (Height(over) - Height(window)) / 2;
    POINT origin = {KeepWithin(x, Width(window), workArea.left, workArea.right),
                    KeepWithin(y, Height(window), workArea.top, workArea.bottom)};
    return origin;
}

void CentreDialog(HWND dialog) {
    HWND owner = GetWindow(dialog, GW_OWNER);
    bool overOwner = owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner);
    RECT window = {};
    RECT workArea = {};
    if (!GetWindowRect(dialog, &window) || !WorkAreaOf(overOwner ? owner : dialog, workArea)) {
        return;
    }
    RECT over = workArea;
    if (overOwner && !GetWindowRect(owner, &over)) {
        return;
    }
    POINT origin = CentredOrigin(window, over, workArea);
    SetWindowPos(dialog, nullptr, origin.x, origin.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
