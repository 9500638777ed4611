#pragma once
// The application object: the one registered CWinApp that the program's
// entry point finds and starts.

#include <windows.h>

#include "framework/message_map.h"

class CWnd;

// The framework's command id for Help.
#ifndef ID_HELP
#define ID_HELP 0xE146
#endif

class CWinThread : public CCmdTarget {
public:
    CWinThread() = default;

    // The program's main window while it has one; only borrowed.
    CWnd* m_pMainWnd = nullptr;

    virtual BOOL InitInstance() { return FALSE; }
    // The message loop, entered only when InitInstance returns TRUE.
    virtual int Run();
    virtual int ExitInstance() { return 0; }
};

class CWinApp : public CWinThread {
public:
    // Registers this object as the application; there is one per program.
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    HINSTANCE m_hInstance = nullptr;
    LPSTR m_lpCmdLine = nullptr;    // the command-line tail, after the program name
    LPCSTR m_pszAppName = nullptr;  // caption of the application's message boxes

    BOOL InitInstance() override;

    // A shared icon: the system frees it, never the caller.
    HICON LoadIcon(UINT id) const;

    // Opens the program's help file (its own path with ".hlp"), when it has one.
    void OnHelp();

    DECLARE_MESSAGE_MAP()

private:
    char appNameBuffer_[MAX_PATH] = {};
    friend int AfxWinMain(HINSTANCE, HINSTANCE, LPSTR, int);
};

// The extended application base. Its flag asks for resources to be updated
// in place; this program keeps none that change, so the flag is accepted and
// has no effect.
class CWinAppEx : public CWinApp {
public:
    explicit CWinAppEx(BOOL resourceSmartUpdate = FALSE);
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetResourceHandle();

// Shows a message box owned by the main window (none before it exists),
// captioned with the application's name. Returns the button pressed.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpContext = 0);

// The framework's entry point, called by WinMain.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int cmdShow);
