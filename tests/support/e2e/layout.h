#pragma once
// Whether a window of the launcher is whole at the DPI it is drawn at: the
// window on the work area of its monitor, each control within the window's
// client area, and each text within the room its control gives it. The
// launcher's own process measures (its fonts cannot be used from outside),
// through the probe library; the rules are kept here, for any dialog or
// message box.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace e2e {

struct ControlLayout {
    int id = 0;
    std::string kind;  // window class
    DWORD style = 0;
    bool visible = false;
    RECT rect = {};      // screen pixels
    SIZE client = {};    // the control's client area
    SIZE textSize = {};  // its text in its own font, wrapped at its width where it wraps it
    int lineHeight = 0;  // one line of its font
    SIZE iconSize = {};  // the icon an icon control shows
    std::string text;
};

// An item of a list box, measured in the list's font.
struct ItemLayout {
    int listId = 0;
    SIZE textSize = {};
    int itemHeight = 0;
    std::string text;
};

struct WindowLayout {
    bool ok = false;  // the process answered
    UINT dpi = 0;
    RECT window = {};
    RECT client = {};  // in screen pixels
    RECT workArea = {};
    LONG fontHeight = 0;  // of the window's font (LOGFONT's lfHeight); 0 without one
    SIZE bigIcon = {};
    SIZE smallIcon = {};
    std::vector<ControlLayout> controls;
    std::vector<ItemLayout> items;

    // The first visible control of that class (ASCII case ignored), or none.
    const ControlLayout* Find(const std::string& kind) const;
};

// How the top-level window of `window` lies, as its process measures it;
// not ok() when no answer came.
WindowLayout ProbeLayout(HWND window);

// Everything inside and every text fits: the window on its work area, each
// visible control within the client area, each text of a control (a list's
// items too) within its control's room at the layout's DPI.
::testing::AssertionResult WholeAndEveryTextFits(const WindowLayout& layout);

// The layout in a few lines, for a failure message or a report.
std::string Describe(const WindowLayout& layout);

// The DPI the system gives the programs started while this object lives
// (Wine's LogPixels, which each process reads as it starts); the earlier
// setting comes back when it goes.
class ScreenDpi {
public:
    explicit ScreenDpi(UINT dpi);
    ~ScreenDpi();
    ScreenDpi(const ScreenDpi&) = delete;
    ScreenDpi& operator=(const ScreenDpi&) = delete;

    [[nodiscard]] bool ok() const { return ok_; }

private:
    bool ok_ = false;
    bool hadValue_ = false;
    DWORD previous_ = 0;
};

}  // namespace e2e
