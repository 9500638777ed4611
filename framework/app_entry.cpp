#include <windows.h>

#include "framework/common_controls.h"
#include "framework/win_app.h"
#include "framework/wnd.h"

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return -1;
    }
    app->m_hInstance = instance;
    app->m_lpCmdLine = cmdLine;
    if (!app->InitInstance()) {
        // All of the program's work happened inside InitInstance.
        return app->ExitInstance();
    }
    return app->Run();
}

int AfxMessageBox(LPCSTR text, UINT type, UINT) {
    // The box is a window like the dialogs: the common controls come first.
    (void)LoadCommonControls();
    CWinApp* app = AfxGetApp();
    HWND owner = app ? AfxWindowHandle(app->m_pMainWnd) : nullptr;
    LPCSTR caption = app ? app->m_pszAppName : nullptr;
    return MessageBoxA(owner, text, caption, type);
}
