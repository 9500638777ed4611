#pragma once
// The installation chooser: lists the ZWCAD profiles, prepares each one,
// preselects the one chosen last time and runs the one the user picks,
// directly when it is ready, or hands it to a copy of the launcher started
// with an administrator's rights that only repairs it. An optional countdown
// runs the selection by itself.

#include <windows.h>

#include <cstdint>

#include "common/scoped.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/dpi.h"
#include "hosts/cad_t.h"
#include "hosts/vector.h"
#include "ui/resource.h"

// A repair handed to an elevated copy: the copy's process, to wait for its
// answer, and the profile it prepares (its index in the chooser's vector).
// The process is empty when the shell started the copy without naming it.
struct RepairHandOver {
    unique_handle process;
    int32_t index = -1;
};

class COndrel6EXEDlg : public CDialog {
public:
    // The chooser over `installations`, which it borrows for its whole life.
    explicit COndrel6EXEDlg(Vector<cad_t>* installations);
    ~COndrel6EXEDlg() override;

    DECLARE_MESSAGE_MAP()

public:
    enum { IDD = IDD_ONDREL6EXE_DIALOG };

    // After DoModal: true, and the hand-over in `out`, when Run handed a
    // repair to an elevated copy that the shell started. The chooser itself
    // has closed by then; the caller waits for the copy and starts ZWCAD.
    [[nodiscard]] bool TakeRepairHandOver(RepairHandOver& out);

    static constexpr UINT_PTR kCountdownTimerId = 1001;
    static constexpr UINT kCountdownPeriodMs = 1000;
    static constexpr int32_t kCountdownStart = 3;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnSelChangeCadList();
    afx_msg void OnRun();
    afx_msg void OnDblClkCadList();
    afx_msg void OnRepairClicked();
    afx_msg void OnTimer(UINT_PTR idEvent);
    afx_msg void OnAutoRunClicked();
    // The dialog moved to a monitor of another DPI: the system rescales the
    // template; the icons are picked anew for the new DPI.
    afx_msg LRESULT OnDpiChanged(WPARAM wParam, LPARAM lParam);

private:
    // nullptr, not the vector's default record, when nothing is selected.
    cad_t* SelectedRecord();
    void StartCountdown();
    // Stops a running countdown and gives the auto-run box its text back.
    void StopCountdown();
    // Saves the choice with the repair flag and starts this program again
    // with the "runas" verb and a tail that asks it to prepare `record` only.
    void RestartElevated(const cad_t& record, int32_t index);
    void SetIconsForDpi(UINT dpi);

    HICON m_hIcon;
    Vector<cad_t>* m_installations;
    UINT_PTR m_timerId;
    int32_t m_countdown;
    CListBox m_cadList;
    CButton m_runButton;
    CButton m_autoRunCheck;
    CButton m_repairCheck;
    // The window's icons at its DPI; the application's icon stands in for
    // one that cannot be made.
    unique_hicon m_bigIcon;
    unique_hicon m_smallIcon;
    // Set when the shell started the elevated copy.
    bool m_handedOver = false;
    RepairHandOver m_handOver;
};

// Where an icon of `iconWidth` x `iconHeight` goes to sit centred in a client
// area of `clientWidth` x `clientHeight`: half the difference, rounded up,
// with division that truncates toward zero (so also for a client area
// smaller than the icon).
POINT CenteredIconOrigin(int clientWidth, int clientHeight, int iconWidth, int iconHeight);
