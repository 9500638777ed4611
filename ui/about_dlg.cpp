#include "ui/about_dlg.h"

#include <utility>

#include "framework/win_app.h"

namespace {

// The box's icon control: its first static that shows an icon.
HWND IconControl(HWND dialog) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        char kind[16] = "";
        GetClassNameA(child, kind, sizeof(kind));
        if (lstrcmpiA(kind, "Static") == 0 &&
            (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

CAboutDlg::~CAboutDlg() = default;

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
    ON_MESSAGE(WM_DPICHANGED, &CAboutDlg::OnDpiChanged)
END_MESSAGE_MAP()

BOOL CAboutDlg::OnInitDialog() {
    BOOL focusFirst = CDialog::OnInitDialog();
    SetIconForDpi(DpiOfWindow(m_hWnd));
    return focusFirst;
}

LRESULT CAboutDlg::OnDpiChanged(WPARAM wParam, LPARAM) {
    // The system rescales the box first; the control then takes the size of
    // the icon it is given.
    LRESULT result = Default();
    SetIconForDpi(LOWORD(wParam));
    return result;
}

void CAboutDlg::SetIconForDpi(UINT dpi) {
    HWND control = IconControl(m_hWnd);
    unique_hicon icon = LoadIconForDpi(AfxGetResourceHandle(), IDR_MAINFRAME, IconSize::Big, dpi);
    if (control == nullptr || !icon) {
        return;  // the template's own icon stays
    }
    ::SendMessageA(control, STM_SETICON, reinterpret_cast<WPARAM>(icon.get()), 0);
    m_icon = std::move(icon);
}
