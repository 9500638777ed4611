#include "framework/dialog.h"

#include "framework/common_controls.h"
#include "framework/dialog_placement.h"
#include "framework/win_app.h"

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    if (pDX == nullptr || pDX->m_pDlgWnd == nullptr) {
        return;
    }
    control.m_hWnd = ::GetDlgItem(pDX->m_pDlgWnd->GetSafeHwnd(), id);
}

namespace {

// Centres a dialog once OnInitDialog is done, unless that placed or showed
// it, or the dialog is a child or a modeless companion of its owner.
void PlaceAfterInit(HWND window, bool visibleBefore, const RECT& before) {
    RECT after = {};
    if (!::GetWindowRect(window, &after)) {
        return;  // gone already
    }
    LONG style = ::GetWindowLongA(window, GWL_STYLE);
    HWND owner = ::GetWindow(window, GW_OWNER);
    DialogInitFacts facts = {};
    facts.visibleBefore = visibleBefore;
    facts.visibleNow = (style & WS_VISIBLE) != 0;
    facts.child = (style & WS_CHILD) != 0;
    facts.moved = !::EqualRect(&before, &after);
    facts.owned = owner != nullptr;
    facts.ownerEnabled = owner != nullptr && ::IsWindowEnabled(owner);
    if (CentresAfterInit(facts)) {
        CentreDialog(window);
    }
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

INT_PTR CDialog::DoModal() {
    // A start that shows no window never loads the common controls; the
    // first dialog brings them in before its window is made.
    (void)LoadCommonControls();
    HWND owner = AfxWindowHandle(m_pParentWnd);
    if (owner == nullptr) {
        CWinApp* app = AfxGetApp();
        CWnd* mainWindow = app ? app->m_pMainWnd : nullptr;
        if (mainWindow != this) {
            owner = AfxWindowHandle(mainWindow);
        }
    }
    if (owner != nullptr && !::IsWindow(owner)) {
        owner = nullptr;
    }
    INT_PTR result = ::DialogBoxParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nIDTemplate),
                                       owner, &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    m_hWnd = nullptr;
    return result;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
    // The dialog manager creates the window; on its first message of its own
    // the object takes the window over, so every later message reaches the
    // message map through WindowProc and only what the map leaves comes back
    // here (answered "not handled", for the dialog manager's defaults).
    // Once the dialog's own initialisation is done, the framework places it.
    if (message != WM_INITDIALOG) {
        return FALSE;
    }
    CDialog* self = reinterpret_cast<CDialog*>(lParam);
    if (self == nullptr || !self->SubclassWindow(window)) {
        ::EndDialog(window, -1);
        return FALSE;
    }
    bool visibleBefore = (::GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) != 0;
    RECT before = {};
    ::GetWindowRect(window, &before);
    BOOL focusFirst = self->OnInitDialog();
    PlaceAfterInit(window, visibleBefore, before);
    return focusFirst;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) {
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int result) {
    ::EndDialog(m_hWnd, result);
}
