// The chooser's and the About box's icons at the DPI of their window: when
// they open, and again when the window moves to a monitor of another DPI
// (the system tells it with WM_DPICHANGED, which Wine never sends by itself,
// so the tests send it as Windows would).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/win_app.h"
#include "tests/support/case_names.h"
#include "tests/ui/ui_support.h"
#include "ui/about_dlg.h"
#include "ui/ondrel_dlg.h"
#include "ui/resource.h"

namespace {

// The size of an icon's image and its colour pixels, 32 bits each.
struct IconImage {
    SIZE size = {0, 0};
    std::vector<DWORD> pixels;
};

IconImage ImageOf(HICON icon) {
    IconImage image;
    ICONINFO info = {};
    if (icon == nullptr || !GetIconInfo(icon, &info)) {
        return image;
    }
    BITMAP bitmap = {};
    HBITMAP colour = info.hbmColor;
    if (colour != nullptr && GetObjectA(colour, sizeof(bitmap), &bitmap) != 0) {
        image.size = {bitmap.bmWidth, bitmap.bmHeight};
        BITMAPINFO format = {};
        format.bmiHeader.biSize = sizeof(format.bmiHeader);
        format.bmiHeader.biWidth = bitmap.bmWidth;
        format.bmiHeader.biHeight = -bitmap.bmHeight;
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        image.pixels.resize(static_cast<size_t>(bitmap.bmWidth) * bitmap.bmHeight);
        HDC screen = GetDC(nullptr);
        if (GetDIBits(screen, colour, 0, bitmap.bmHeight, image.pixels.data(), &format,
                      DIB_RGB_COLORS) != bitmap.bmHeight) {
            image.pixels.clear();
        }
        ReleaseDC(nullptr, screen);
    }
    if (info.hbmColor != nullptr) {
        DeleteObject(info.hbmColor);
    }
    if (info.hbmMask != nullptr) {
        DeleteObject(info.hbmMask);
    }
    return image;
}

// What the system gives a window's big or small icon at `dpi`: 32 and 16
// pixels at 96 DPI, in proportion at the others.
SIZE IconSizeAt(bool big, UINT dpi) {
    const int side = MulDiv(big ? 32 : 16, static_cast<int>(dpi), 96);
    return {side, side};
}

::testing::AssertionResult HasSize(HICON icon, SIZE expected) {
    IconImage image = ImageOf(icon);
    if (image.size.cx == expected.cx && image.size.cy == expected.cy) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "an icon of " << image.size.cx << "x" << image.size.cy
                                         << ", not " << expected.cx << "x" << expected.cy;
}

// The group's own image of that size, as the system loads it.
std::vector<DWORD> GroupImage(SIZE size) {
    HICON icon =
        static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME),
                                      IMAGE_ICON, size.cx, size.cy, LR_DEFAULTCOLOR));
    std::vector<DWORD> pixels = ImageOf(icon).pixels;
    if (icon != nullptr) {
        DestroyIcon(icon);
    }
    return pixels;
}

HICON WindowIcon(HWND window, WPARAM which) {
    return reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, which, 0));
}

HICON ShownIcon(HWND dialog) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            return reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
        }
    }
    return nullptr;
}

// The window told that it now lies on a monitor of `dpi`, with the window
// rectangle the system suggests: its own, so that nothing moves.
void MoveToMonitorOf(HWND window, UINT dpi) {
    RECT suggested = {};
    GetWindowRect(window, &suggested);
    SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

const UINT kThisDpi = USER_DEFAULT_SCREEN_DPI;

TEST(ChooserIcons, BigAndSmallAreTheGroupsImagesOfTheSizesOfTheWindowsDpi) {
    uitest::ChooserWorld world;
    world.AddProfile("Listo", true);
    HICON appIcon = uitest::App().LoadIcon(IDR_MAINFRAME);
    COndrel6EXEDlg dialog(&world.profiles);
    uitest::RunModal(dialog, [&](HWND dlg) {
        HDC screen = GetDC(nullptr);
        ASSERT_EQ(static_cast<int>(kThisDpi), GetDeviceCaps(screen, LOGPIXELSX))
            << "the test prefix runs at 96 DPI";
        ReleaseDC(nullptr, screen);
        for (bool big : {true, false}) {
            HICON icon = WindowIcon(dlg, big ? ICON_BIG : ICON_SMALL);
            SIZE size = IconSizeAt(big, kThisDpi);
            EXPECT_TRUE(HasSize(icon, size)) << (big ? "big" : "small");
            std::vector<DWORD> group = GroupImage(size);
            ASSERT_FALSE(group.empty());
            EXPECT_TRUE(ImageOf(icon).pixels == group)
                << (big ? "big" : "small") << ": not the group's image of that size";
        }
        // Dragging the minimised window still shows the application's icon.
        EXPECT_EQ(reinterpret_cast<LRESULT>(appIcon), SendMessageA(dlg, WM_QUERYDRAGICON, 0, 0));
    });
}

struct DpiCase {
    const char* label;
    UINT dpi;
};

class DpiChange : public ::testing::TestWithParam<DpiCase> {};

TEST_P(DpiChange, ChooserPicksBothIconsForTheNewDpiAndStaysOpen) {
    const UINT dpi = GetParam().dpi;
    uitest::ChooserWorld world;
    world.AddProfile("Listo", true);
    COndrel6EXEDlg dialog(&world.profiles);
    INT_PTR result = uitest::RunModal(dialog, [&](HWND dlg) {
        MoveToMonitorOf(dlg, dpi);
        EXPECT_TRUE(HasSize(WindowIcon(dlg, ICON_BIG), IconSizeAt(true, dpi))) << "big";
        EXPECT_TRUE(HasSize(WindowIcon(dlg, ICON_SMALL), IconSizeAt(false, dpi))) << "small";
        // And back again, as the user drags it home.
        MoveToMonitorOf(dlg, kThisDpi);
        EXPECT_TRUE(HasSize(WindowIcon(dlg, ICON_BIG), IconSizeAt(true, kThisDpi))) << "big";
        EXPECT_TRUE(HasSize(WindowIcon(dlg, ICON_SMALL), IconSizeAt(false, kThisDpi))) << "small";
    });
    EXPECT_EQ(uitest::kLeftOpen, result);
}

TEST_P(DpiChange, AboutBoxShowsTheIconOfTheNewDpiInAControlOfItsSize) {
    const UINT dpi = GetParam().dpi;
    CAboutDlg about;
    INT_PTR result = uitest::RunModal(about, [&](HWND box) {
        EXPECT_TRUE(HasSize(ShownIcon(box), IconSizeAt(true, kThisDpi))) << "as it opens";
        MoveToMonitorOf(box, dpi);
        SIZE size = IconSizeAt(true, dpi);
        EXPECT_TRUE(HasSize(ShownIcon(box), size));
        HWND control = nullptr;
        for (HWND child = GetWindow(box, GW_CHILD); child != nullptr && control == nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
                control = child;
            }
        }
        ASSERT_NE(nullptr, control);
        RECT r = {};
        GetClientRect(control, &r);
        EXPECT_EQ(size.cx, r.right) << "the control is as large as the icon";
        EXPECT_EQ(size.cy, r.bottom);
    });
    EXPECT_EQ(uitest::kLeftOpen, result);
}

INSTANTIATE_TEST_SUITE_P(Monitors, DpiChange,
                         ::testing::Values(DpiCase{"dpi120", 120}, DpiCase{"dpi144", 144},
                                           DpiCase{"dpi192", 192}),
                         testcase::ByLabel());

}  // namespace
