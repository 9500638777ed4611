#include "ui/ondrel_dlg.h"

#include <windows.h>

#include <climits>
#include <commctrl.h>
#include <shellapi.h>
#include <utility>

#include "common/log.h"
#include "common/paths.h"
#include "common/text.h"
#include "framework/paint_dc.h"
#include "framework/win_app.h"
#include "prepare/suite_trust.h"
#include "settings/launcher_settings.h"
#include "ui/about_dlg.h"
#include "ui/repair_request.h"
#include "ui/trust_box.h"

namespace {
const char* const kAutoRunText = "Ejecutar automaticamente";
const char* const kCountdownFormat = "Ejecutar automaticamente en %1!d! segundos";
const char* const kCaptionFormat = "Ondrel%d";
constexpr int kCaptionVersion = 7;
// Capacity of the executable's path for the elevated restart.
constexpr DWORD kExePathCapacity = 260;
}  // namespace

POINT CenteredIconOrigin(int clientWidth, int clientHeight, int iconWidth, int iconHeight) {
    POINT origin;
    origin.x = (clientWidth - iconWidth + 1) / 2;
    origin.y = (clientHeight - iconHeight + 1) / 2;
    return origin;
}

COndrel6EXEDlg::COndrel6EXEDlg(Vector<cad_t>* installations)
    : CDialog(IDD_ONDREL6EXE_DIALOG, nullptr),
      m_hIcon(nullptr),
      m_installations(installations),
      m_timerId(0),
      m_countdown(kCountdownStart) {
    CWinApp* app = AfxGetApp();
    m_hIcon = app != nullptr ? app->LoadIcon(IDR_MAINFRAME)
                             : ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME));
}

COndrel6EXEDlg::~COndrel6EXEDlg() = default;

BEGIN_MESSAGE_MAP(COndrel6EXEDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_LBN_SELCHANGE(IDC_CAD_LIST, &COndrel6EXEDlg::OnSelChangeCadList)
    ON_BN_CLICKED(IDOK, &COndrel6EXEDlg::OnRun)
    ON_LBN_DBLCLK(IDC_CAD_LIST, &COndrel6EXEDlg::OnDblClkCadList)
    ON_BN_CLICKED(IDC_REPAIR_CHECK, &COndrel6EXEDlg::OnRepairClicked)
    ON_WM_TIMER()
    ON_BN_CLICKED(IDC_AUTORUN_CHECK, &COndrel6EXEDlg::OnAutoRunClicked)
    ON_MESSAGE(WM_DPICHANGED, &COndrel6EXEDlg::OnDpiChanged)
END_MESSAGE_MAP()

void COndrel6EXEDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CAD_LIST, m_cadList);
    DDX_Control(pDX, IDOK, m_runButton);
    DDX_Control(pDX, IDC_AUTORUN_CHECK, m_autoRunCheck);
    DDX_Control(pDX, IDC_REPAIR_CHECK, m_repairCheck);
}

BOOL COndrel6EXEDlg::OnInitDialog() {
    (void)CDialog::OnInitDialog();

    CMenu* systemMenu = GetSystemMenu(FALSE);
    if (systemMenu != nullptr) {
        CString aboutText;
        if (aboutText.LoadString(IDS_ABOUTBOX) && !aboutText.IsEmpty()) {
            systemMenu->AppendMenu(MF_SEPARATOR);
            systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutText);
        }
    }

    SetIconsForDpi(DpiOfWindow(m_hWnd));

    char savedName[kSavedNameCapacity] = "";
    ReadSavedCad(savedName);

    // Every profile is prepared each time the chooser opens, so its state
    // reflects what this user may do now. The countdown rests on the profile
    // whose name is the saved one, whichever item the list preselects.
    bool autoRun = false;
    const int32_t count = m_installations != nullptr ? m_installations->Count() : 0;
    for (int32_t i = 0; i < count; ++i) {
        cad_t& record = (*m_installations)[i];
        m_cadList.AddString(record.name);
        (void)record.Prepare();
        if (EqualsIgnoringCase(record.name, savedName)) {
            autoRun = record.ready;
        }
    }

    if (savedName[0] != '\0') {
        m_cadList.SelectString(0, savedName);
        // A selection made in code sends no notification.
        OnSelChangeCadList();
        if (autoRun) {
            m_autoRunCheck.SetCheck(BST_CHECKED);
            StartCountdown();
        }
    }

    CString caption;
    caption.Format(kCaptionFormat, kCaptionVersion);
    SetWindowText(caption);
    return TRUE;
}

void COndrel6EXEDlg::SetIconsForDpi(UINT dpi) {
    HINSTANCE module = AfxGetResourceHandle();
    unique_hicon big = LoadIconForDpi(module, IDR_MAINFRAME, IconSize::Big, dpi);
    unique_hicon small = LoadIconForDpi(module, IDR_MAINFRAME, IconSize::Small, dpi);
    SetIcon(big ? big.get() : m_hIcon, TRUE);
    SetIcon(small ? small.get() : m_hIcon, FALSE);
    // The icons the window showed until now go only once it shows the new ones.
    m_bigIcon = std::move(big);
    m_smallIcon = std::move(small);
}

LRESULT COndrel6EXEDlg::OnDpiChanged(WPARAM wParam, LPARAM) {
    LRESULT result = Default();
    SetIconsForDpi(LOWORD(wParam));
    return result;
}

cad_t* COndrel6EXEDlg::SelectedRecord() {
    int selection = m_cadList.GetCurSel();
    if (selection < 0 || m_installations == nullptr) {
        return nullptr;
    }
    return &(*m_installations)[selection];
}

void COndrel6EXEDlg::StartCountdown() {
    m_countdown = kCountdownStart;
    m_timerId = SetTimer(kCountdownTimerId, kCountdownPeriodMs, nullptr);
}

void COndrel6EXEDlg::StopCountdown() {
    if (m_timerId == 0) {
        return;
    }
    KillTimer(m_timerId);
    m_timerId = 0;
    m_autoRunCheck.SetWindowText(kAutoRunText);
}

void COndrel6EXEDlg::OnSelChangeCadList() {
    cad_t* record = SelectedRecord();
    if (record == nullptr) {
        return;
    }
    if (record->ready) {
        m_runButton.SendMessage(BCM_SETSHIELD, 0, FALSE);
        m_repairCheck.EnableWindow(FALSE);
    } else {
        m_runButton.SendMessage(BCM_SETSHIELD, 0, TRUE);
        m_repairCheck.SetCheck(BST_CHECKED);
        m_repairCheck.EnableWindow(TRUE);
    }
    m_autoRunCheck.SetCheck(BST_UNCHECKED);
    StopCountdown();
}

void COndrel6EXEDlg::OnRun() {
    const bool repairChecked = m_repairCheck.GetCheck() != BST_UNCHECKED;
    cad_t* record = SelectedRecord();
    if (record == nullptr) {
        return;
    }
    if (record->ready || !repairChecked) {
        record->Launch();
    } else {
        RestartElevated(*record, m_cadList.GetCurSel());
    }
    // Also after a hand-over: the chooser closes before its caller waits for
    // the elevated copy, so no window of the launcher stands unanswering
    // meanwhile.
    OnOK();
}

bool COndrel6EXEDlg::TakeRepairHandOver(RepairHandOver& out) {
    if (!m_handedOver) {
        return false;
    }
    m_handedOver = false;
    out = std::move(m_handOver);
    return true;
}

void COndrel6EXEDlg::RestartElevated(const cad_t& record, int32_t index) {
    // The elevated copy would refuse what others may change: it is not
    // started, and no repair is left pending for it.
    ChangeRefusal why;
    if (!PrivilegedPreparationMayUse(record, why)) {
        LogLine("repair of \"%s\": no elevated restart", record.name);
        LogRefusal(why);
        ShowOthersMayChangeBox(why);
        return;
    }
    // The copy learns the profile from its command line alone: its own
    // account's settings may be another user's, or name another profile.
    char request[kPrepareRequestCapacity];
    if (!FormatPrepareRequest(record.name, request)) {
        LogLine("repair of \"%s\": no elevated restart, the name cannot be handed over",
                record.name);
        return;
    }
    // Left for the next start should the prompt be declined.
    SaveSelectedCad(record, true);
    char exePath[kExePathCapacity];
    // A path cut short would name another file: better no restart at all.
    if (!GetModulePath(nullptr, exePath)) {
        LogLine(
            "repair of \"%s\": no elevated restart, the launcher's path does not fit %lu "
            "characters",
            record.name, static_cast<unsigned long>(kExePathCapacity - 1));
        return;
    }
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof(info);
    // The process handle, to wait for the copy's answer.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = nullptr;
    info.lpVerb = "runas";
    info.lpFile = exePath;
    info.lpParameters = request;
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExA(&info)) {
        // Declined at the elevation prompt shows here as "cancelled".
        LogError(GetLastError(), "repair of \"%s\": elevated restart of %s failed", record.name,
                 exePath);
        return;
    }
    LogLine("repair of \"%s\": restarted elevated: %s %s", record.name, exePath, request);
    m_handOver.process.reset(info.hProcess);
    m_handOver.index = index;
    m_handedOver = true;
}

void COndrel6EXEDlg::OnDblClkCadList() {
    OnRun();
}

void COndrel6EXEDlg::OnRepairClicked() {
    const bool repairChecked = m_repairCheck.GetCheck() != BST_UNCHECKED;
    cad_t* record = SelectedRecord();
    if (record == nullptr) {
        return;
    }
    const BOOL shield = (!record->ready && repairChecked) ? TRUE : FALSE;
    m_runButton.SendMessage(BCM_SETSHIELD, 0, shield);
}

void COndrel6EXEDlg::OnTimer(UINT_PTR idEvent) {
    CString label;
    label.FormatMessage(kCountdownFormat, static_cast<int>(m_countdown));
    m_autoRunCheck.SetWindowText(label);
    const int32_t shown = m_countdown;
    if (m_countdown > INT32_MIN) {
        --m_countdown;
    }
    if (shown == 0) {
        KillTimer(m_timerId);
        m_timerId = 0;
        // Posted, not sent: Run happens after this tick has been handled.
        PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    CDialog::OnTimer(idEvent);
}

void COndrel6EXEDlg::OnAutoRunClicked() {
    if (m_autoRunCheck.GetCheck() != BST_UNCHECKED) {
        StartCountdown();
    } else {
        StopCountdown();
    }
}

void COndrel6EXEDlg::OnSysCommand(UINT id, LPARAM lParam) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    } else {
        CDialog::OnSysCommand(id, lParam);
    }
}

void COndrel6EXEDlg::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    RECT client;
    GetClientRect(&client);
    // The big icon's size at the window's DPI, as the icon was made for it.
    const UINT dpi = DpiOfWindow(m_hWnd);
    const int width = SystemMetricForDpi(SM_CXICON, dpi);
    const int height = SystemMetricForDpi(SM_CYICON, dpi);
    POINT origin =
        CenteredIconOrigin(client.right - client.left, client.bottom - client.top, width, height);
    dc.DrawIcon(origin.x, origin.y, m_bigIcon ? m_bigIcon.get() : m_hIcon, width, height);
}

HCURSOR COndrel6EXEDlg::OnQueryDragIcon() {
    return static_cast<HCURSOR>(m_hIcon);
}
