#pragma once
// The DPI a window is drawn at, and the sizes the system gives at it. From
// Windows 10 1607 on, the program reads each window's DPI, that of the
// monitor it is on; on older systems it reads the system's for every
// window. The calls that take a window's or a given DPI are missing there,
// so they are looked up by name.

#include <windows.h>

#include "common/scoped.h"

struct IconTraits {
    static HICON Empty() { return nullptr; }
    static void Close(HICON icon) { DestroyIcon(icon); }
};

// An icon the program made (not a shared one, such as LoadIcon gives).
using unique_hicon = unique_any<HICON, IconTraits>;

// The window's DPI: its monitor's where the system knows one per window,
// else the system's.
UINT DpiOfWindow(HWND window);

// The system metric `index` (SM_CXICON, SM_CXSMICON, ...) at `dpi`.
int SystemMetricForDpi(int index, UINT dpi);

enum class IconSize { Big, Small };

// Icon `id` of `module` at the size a window's big or small icon has at
// `dpi`, made from the group's image of that size, or scaled down from a
// larger one; empty when it cannot be loaded.
unique_hicon LoadIconForDpi(HINSTANCE module, UINT id, IconSize size, UINT dpi);
