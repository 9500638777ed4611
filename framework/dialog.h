#pragma once
// Modal dialogs over templates of the program's resources, and the binding
// of a dialog's controls to its members.

#include <windows.h>

#include "framework/wnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    BOOL m_bSaveAndValidate;  // TRUE: controls to members; FALSE: members to controls
    CWnd* m_pDlgWnd;
};

// Binds `control` to the dialog's control `id`: the member then speaks to
// that window. A control the template lacks leaves the member without one.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CDialog : public CWnd {
public:
    // A dialog on template `templateId`; without a parent it is owned by the
    // application's main window, when that is another, existing window.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override = default;

    // Runs the dialog until EndDialog and returns the result given there, or
    // -1 when the dialog could not be created.
    virtual INT_PTR DoModal();

    // Called once the controls exist, before the dialog is shown. Binds the
    // controls (DoDataExchange); TRUE lets the system focus the first control.
    virtual BOOL OnInitDialog();

    // IDOK and IDCANCEL: end the dialog with that result.
    virtual void OnOK();
    virtual void OnCancel();

    void EndDialog(int result);

    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    DECLARE_MESSAGE_MAP()

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
