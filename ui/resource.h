// Resource ids of the launcher: dialog templates, strings, the icon and the
// chooser's controls. Shared by the resource script and the code.
#pragma once

#define IDD_ABOUTBOX          100
#define IDS_ABOUTBOX          101
#define IDD_ONDREL6EXE_DIALOG 102
#define IDR_MAINFRAME         128

#define IDC_CAD_LIST      1000
#define IDC_REPAIR_CHECK  1001
#define IDC_AUTORUN_CHECK 1002

// System-menu command of the About item.
#define IDM_ABOUTBOX 0x0010

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
