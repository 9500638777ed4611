#pragma once
// The About box, opened from the chooser's system menu. Its one button
// closes it through the framework's defaults.

#include "framework/dialog.h"
#include "ui/resource.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
    ~CAboutDlg() override;

    DECLARE_MESSAGE_MAP()

public:
    enum { IDD = IDD_ABOUTBOX };
};
