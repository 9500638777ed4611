#pragma once
// The About box, opened from the chooser's system menu. Its one button
// closes it through the framework's defaults. Its icon is picked for the
// DPI of the box, again when the box moves to a monitor of another DPI.

#include <windows.h>

#include "framework/dialog.h"
#include "framework/dpi.h"
#include "ui/resource.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
    ~CAboutDlg() override;

    DECLARE_MESSAGE_MAP()

public:
    enum { IDD = IDD_ABOUTBOX };

protected:
    BOOL OnInitDialog() override;
    afx_msg LRESULT OnDpiChanged(WPARAM wParam, LPARAM lParam);

private:
    void SetIconForDpi(UINT dpi);

    unique_hicon m_icon;
};
